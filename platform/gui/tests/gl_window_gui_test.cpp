// The SDL2 OpenGL layer on a real display (Xvfb in CI).
#include "platform/gui/gl_window.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace platform::gui;

class GlWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // A missing display, or a video driver other than x11, fails the test instead of skipping
        // it.
        if (!startVideo(error) || videoDriverName() != "x11")
            GTEST_FAIL() << "GUI tests need a display: run them through scripts/test (" << error << ")";
        window = createHiddenGlWindow("layer test", 64, 64, false, error);
        ASSERT_NE(window, nullptr) << error;
    }
    void TearDown() override {
        std::string error;
        // Clears the thread's current context before the window goes, so no context stays current
        // on a destroyed window.
        makeCurrent(nullptr, nullptr, error);
        destroyWindow(window);
    }
    GlWindow window = nullptr;
};

TEST_F(GlWindowTest, ContextsKeepTheThreadsCurrentContextAndTheirShareGroups) {
    std::string error;
    GlContext first = createGlContext(window, nullptr, false, error);
    ASSERT_NE(first, nullptr) << error;
    // Creating a context leaves the thread's current context as it was, here none.
    EXPECT_EQ(currentGlContext(), nullptr);

    // Sharing without a context of the group current needs the share context borrowed.
    EXPECT_EQ(createGlContext(window, first, false, error), nullptr);
    GlContext second = createGlContext(window, first, true, error);
    ASSERT_NE(second, nullptr) << error;
    EXPECT_EQ(currentGlContext(), nullptr);

    ASSERT_TRUE(makeCurrent(window, second, error)) << error;
    GlContext third = createGlContext(window, first, false, error);
    ASSERT_NE(third, nullptr) << error;
    // Creating third while second is current leaves second current on the same window.
    EXPECT_EQ(currentGlContext(), second);
    EXPECT_EQ(currentGlWindow(), window);

    GlContext alone = createGlContext(window, nullptr, false, error);
    ASSERT_NE(alone, nullptr) << error;
    EXPECT_TRUE(sameShareGroup(first, second));
    EXPECT_TRUE(sameShareGroup(second, third));
    EXPECT_FALSE(sameShareGroup(first, alone));
    // Two nulls do not count as one share group.
    EXPECT_FALSE(sameShareGroup(nullptr, nullptr));

    // The group outlives its first member.
    deleteGlContext(first);
    EXPECT_TRUE(sameShareGroup(second, third));
    EXPECT_FALSE(sameShareGroup(second, alone));

    deleteGlContext(second);
    // Deleting the context that is current leaves none current.
    EXPECT_EQ(currentGlContext(), nullptr);
    deleteGlContext(third);
    deleteGlContext(alone);
}

TEST_F(GlWindowTest, ThreadIdsDiffer) {
    uint32_t mine = currentThreadId();
    uint32_t other = 0;
    std::thread([&other] { other = currentThreadId(); }).join();
    EXPECT_NE(mine, 0u);
    // Each thread gets its own nonzero id.
    EXPECT_NE(mine, other);
}

}  // namespace
