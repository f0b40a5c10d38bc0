// Rendering contexts across threads on the fixture's GPU: requested on the GUI thread,
// activated on a worker, shared with the main context.
#include "gpu/context_manager.h"
#include "gpu/gpu.h"
#include "platform/gui/gl_window.h"
#include "testing/gpu/gpu_fixture.h"

#include <GL/glew.h>
#include <GL/glx.h>
#include <gtest/gtest.h>

#include <thread>

namespace {

using fixtures::GpuTest;

// Runs a body on a new thread that ends with the GL thread clean-up, as every GL worker of
// the GUI does.
template <class Body>
void onWorkerThread(Body body) {
    std::thread worker([&body] {
        body();
        platform::gui::glThreadCleanup();
    });
    worker.join();
}

TEST_F(GpuTest, WorkerContextSharesObjectsWithTheMainContext) {
    pylon::ContextManagerBase* contexts = gpu()->getContextManager(1);
    int requester = 0;
    const pylon::ContextKey key = pylon::contextKey(&requester);

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glFinish();

    ASSERT_FALSE(contexts->requestContext(key).isError);
    void* native = contexts->getNativeContext(key);
    ASSERT_NE(native, nullptr);
    EXPECT_NE(native, mainContext());
    // Requesting again leaves the context as it is.
    ASSERT_FALSE(contexts->requestContext(key).isError);
    EXPECT_EQ(contexts->getNativeContext(key), native);
    // Requested while the main context is current: it holds the main context's texts.
    EXPECT_EQ(contexts->getDeviceContext(key).getRenderer().rfind("llvmpipe", 0), 0u);
    // Creating it left the GUI thread's context alone.
    EXPECT_EQ(platform::gui::currentGlContext(), mainContext());

    bool sees = false;
    bool currentAfterCleanUp = true;
    std::string workerError;
    std::thread worker([&] {
        ErrorValue used = contexts->useContext(key);
        workerError = used.message;
        if (!used.isError) {
            sees = glIsTexture(texture) == GL_TRUE;
            // Again on the owner thread: no GL call, still fine.
            workerError += contexts->useContext(key).message;
        }
        platform::gui::glThreadCleanup();
        currentAfterCleanUp = glXGetCurrentContext() != nullptr;
    });
    worker.join();
    EXPECT_EQ(workerError, "");
    EXPECT_TRUE(sees);
    EXPECT_FALSE(currentAfterCleanUp);

    std::string refused;
    onWorkerThread([&] { refused = contexts->useContext(key).message; });
    EXPECT_EQ(refused,
              "Error using context.\n  - Could not activate OpenGL context for the context thread\n  - "
              "Rendering context is already active in another thread");
    // The GUI thread is refused too: the worker owns the context for good.
    EXPECT_EQ(contexts->useContext(key).message, refused);

    ASSERT_FALSE(contexts->releaseContext(key).isError);
    EXPECT_EQ(contexts->getNativeContext(key), nullptr);
    EXPECT_EQ(platform::gui::currentGlContext(), mainContext());

    // The key can be requested again, and the new context shares with the main one as well.
    ASSERT_FALSE(contexts->requestContext(key).isError);
    ASSERT_NE(contexts->getNativeContext(key), nullptr);
    bool seesAgain = false;
    onWorkerThread([&] {
        if (!contexts->useContext(key).isError)
            seesAgain = glIsTexture(texture) == GL_TRUE;
    });
    EXPECT_TRUE(seesAgain);
    ASSERT_FALSE(contexts->releaseContext(key).isError);

    glDeleteTextures(1, &texture);
}

TEST_F(GpuTest, ReleasingAContextOfTheGuiThreadLeavesTheMainOneCurrent) {
    pylon::ContextManagerBase* contexts = gpu()->getContextManager(1);
    int window = 0;
    const pylon::ContextKey key = pylon::contextKey(&window);
    ASSERT_FALSE(contexts->requestContext(key).isError);
    ASSERT_FALSE(contexts->useContext(key).isError);
    EXPECT_EQ(platform::gui::currentGlContext(), contexts->getNativeContext(key));
    // The main context is already active here: no GL call, the window's context stays.
    ASSERT_FALSE(contexts->useContext(0).isError);
    EXPECT_EQ(platform::gui::currentGlContext(), contexts->getNativeContext(key));

    ASSERT_FALSE(contexts->releaseContext(key).isError);
    EXPECT_EQ(platform::gui::currentGlContext(), mainContext());
    EXPECT_EQ(glGetString(GL_VERSION) != nullptr, true);
}

TEST_F(GpuTest, ReleasingAContextNeverMadeCurrentOnlyForgetsIt) {
    pylon::ContextManagerBase* contexts = gpu()->getContextManager(1);
    int requester = 0;
    const pylon::ContextKey key = pylon::contextKey(&requester);
    ASSERT_FALSE(contexts->requestContext(key).isError);
    void* native = contexts->getNativeContext(key);
    ASSERT_FALSE(contexts->releaseContext(key).isError);
    EXPECT_EQ(contexts->getNativeContext(key), nullptr);
    // Never made current, so not deleted by the manager: the test deletes it.
    platform::gui::deleteGlContext(native);
    EXPECT_EQ(platform::gui::currentGlContext(), mainContext());
}

TEST_F(GpuTest, SharingNeedsTheShareGroupOrAFreeShareContext) {
    pylon::ContextManagerBase* contexts = gpu()->getContextManager(1);
    int requester = 0;
    const pylon::ContextKey key = pylon::contextKey(&requester);

    // No context current on this thread, but the main context is only borrowed from its
    // owner thread (this one): sharing works.
    std::string error;
    ASSERT_TRUE(platform::gui::makeCurrent(nullptr, nullptr, error)) << error;
    ASSERT_FALSE(contexts->requestContext(key).isError);
    EXPECT_EQ(platform::gui::currentGlContext(), nullptr);
    void* native = contexts->getNativeContext(key);
    ASSERT_FALSE(contexts->releaseContext(key).isError);
    platform::gui::deleteGlContext(native);

    // On another thread the main context is not free (it is active on the GUI thread) and no
    // context of its group is current there.
    std::string refused;
    onWorkerThread([&] { refused = contexts->requestContext(key).message; });
    EXPECT_EQ(refused,
              "OpenGL context creation failed (1) for the context thread.\n  - Error creating "
              "rendering context.\n  - wglShareLists failed.");
    EXPECT_EQ(contexts->getNativeContext(key), nullptr);
    makeMainContextCurrent();
}

}  // namespace
