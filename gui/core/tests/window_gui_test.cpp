// Clipping and drawing of the window on a real OpenGL context; needs a display
// (scripts/test runs the GUI tests under Xvfb).
#include "foundation/error_value.h"
#include "foundation/tests/scoped_env.h"
#include "gui/core/window.h"
#include "testing/gui/gui_fixtures.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <GL/glew.h>
#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using fixtures::TestObject;
using Accept = TestObject::Accept;

// Reads the scissor box of the current GL context as x, y, width and height, with y counted from
// the bottom of the window as GL does.
std::array<GLint, 4> scissorBox() {
    std::array<GLint, 4> box{};
    glGetIntegerv(GL_SCISSOR_BOX, box.data());
    return box;
}

// Each test gets an application and a 640 by 480 window on a real GL context, with HOME pointed at
// a fresh temporary folder so that anything the application reads or writes there stays inside it.
class WindowGuiTest : public testing::Test {
protected:
    // HOME is set before the application is made. What the application prints while it starts is
    // captured and thrown away, so that tests comparing stdout see only their own lines.
    WindowGuiTest() {
        env.set("HOME", home.path().c_str());
        testing::internal::CaptureStdout();
        application = std::make_unique<fixtures::TestApplication>("ferrule_gui_test");
        testing::internal::GetCapturedStdout();
        window = std::make_unique<fixtures::TestWindow>(application.get(), 640, 480);
    }
    // The window goes first because it was made with the application's pointer; the application's
    // shutdown output is swallowed like its startup output.
    ~WindowGuiTest() override {
        window.reset();
        testing::internal::CaptureStdout();
        application.reset();
        testing::internal::GetCapturedStdout();
    }

    fixtures::TempDir home;
    ScopedEnv env;
    std::unique_ptr<fixtures::TestApplication> application;
    std::unique_ptr<fixtures::TestWindow> window;
    std::vector<std::string> journal;
};

// Each push intersects with the box below it: (50, 50, 100, 100) inside (10, 10, 100, 100) keeps x
// and y from 50 to 110, so width and height are 60. A box wholly outside, (200, 20, 10, 10), takes
// the larger left and bottom edges, 200 and 50, and collapses to zero size. Pops restore the
// earlier boxes in order, the last pop turns the scissor test off, and a pop on an empty stack
// throws.
TEST_F(WindowGuiTest, TheClippingStackIntersectsAndRestoresTheScissor) {
    Gui::Window::ClippingStack& stack = window->clippingStack();
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    window->pushClipRect(10, 10, 100, 100);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ(scissorBox(), (std::array<GLint, 4>{10, 10, 100, 100}));
    window->pushClipRect(50, 50, 100, 100);
    EXPECT_EQ(scissorBox(), (std::array<GLint, 4>{50, 50, 60, 60}));
    window->pushClipRect(200, 20, 10, 10);
    EXPECT_EQ(scissorBox(), (std::array<GLint, 4>{200, 50, 0, 0}));
    window->popClipRect();
    EXPECT_EQ(scissorBox(), (std::array<GLint, 4>{50, 50, 60, 60}));
    window->popClipRect();
    EXPECT_EQ(scissorBox(), (std::array<GLint, 4>{10, 10, 100, 100}));
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    window->popClipRect();
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ(stack.depth(), 0u);
    try {
        window->popClipRect();
        ADD_FAILURE() << "an empty stack popped";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Window::ClippingStack: attempting to pop from empty stack");
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Records the parent it is loaded into; set as the window's registry, it shows that initialize
// loads the registry into the window itself.
class LoadRecorder : public Gui::Resource {
public:
    void load(Gui::Object* parent) override { loadedInto = parent; }
    Gui::Object* loadedInto = nullptr;
};

// Records where the model-view matrix and the scissor stand when it draws.
class Probe : public TestObject {
public:
    using TestObject::TestObject;
    void drawEvent() override {
        TestObject::drawEvent();
        GLdouble matrix[16];
        glGetDoublev(GL_MODELVIEW_MATRIX, matrix);
        // Elements 12 and 13 of the column-major model-view matrix are the x and y translation, so
        // origin is where the object's drawing starts after its parents' offsets.
        origin = {static_cast<int>(matrix[12]), static_cast<int>(matrix[13])};
        scissorOn = glIsEnabled(GL_SCISSOR_TEST);
        scissor = scissorBox();
    }
    void drawOverlay() override { ++overlayDraws; }

    // Stays at (-1, -1) for a probe that never drew.
    std::array<int, 2> origin{-1, -1};
    bool scissorOn = false;
    std::array<GLint, 4> scissor{};
    int overlayDraws = 0;
};

TEST_F(WindowGuiTest, InitializeAndDrawTheTree) {
    LoadRecorder registry;
    window->registry = &registry;
    int resizes = 0;
    window->resized.connect([&resizes](Gui::Object&, int, int) { ++resizes; });
    window->initialize();
    EXPECT_EQ(window->width(), 1632);
    EXPECT_EQ(window->height(), 918);
    EXPECT_EQ(resizes, 0);
    EXPECT_EQ(registry.loadedInto, window.get());

    // An object of width 0 draws nothing, not even its children; invisible and hidden
    // objects draw nothing.
    Probe flat(window.get(), -1, Accept::Never, "flat", &journal);
    flat.setSize(0, 10);
    Probe underFlat(&flat, -1, Accept::Never, "underFlat", &journal);
    underFlat.setSize(10, 10);
    Probe invisible(window.get(), -1, Accept::Never, "invisible", &journal);
    invisible.setSize(10, 10);
    invisible.setVisible(false);
    Probe hidden(window.get(), -1, Accept::Never, "hidden", &journal);
    hidden.setSize(10, 10);
    hidden.setHidden(true);

    // A failing object is reported; its children and later siblings still draw.
    Probe failing(window.get(), -1, Accept::Never, "failing", &journal);
    failing.setPosition(20, 30, true);
    failing.setSize(100, 50);
    failing.setClipChildren(true);
    Probe inner(&failing, -1, Accept::Never, "inner", &journal);
    inner.setPosition(5, 6, false);
    inner.setSize(10, 10);
    // Held through a pointer so that the failing object's draw hook can destroy it in the middle
    // of the frame.
    auto doomed = std::make_unique<Probe>(window.get(), -1, Accept::Never, "doomed", &journal);
    doomed->setSize(10, 10);
    Probe last(window.get(), -1, Accept::Never, "last", &journal);
    last.setSize(10, 10);
    window->addOverlay(&last);
    failing.onDraw = [&doomed] {
        doomed.reset();  // a sibling later in the list goes away during the frame
        throw ErrorValue("boom");
    };

    testing::internal::CaptureStdout();
    window->drawWindow();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[GUI] Error in TestObject::drawEntireObjectEvent 'boom'.\n");
    EXPECT_EQ(journal, (std::vector<std::string>{"failing:draw", "inner:draw", "last:draw"}));
    // The child's origin adds its own offset to the parent's: 20 + 5 and 30 + 6.
    EXPECT_EQ(inner.origin, (std::array<int, 2>{25, 36}));
    EXPECT_TRUE(inner.scissorOn);
    // The failing parent's rectangle in scissor coordinates: (x, client height - y - h, w, h).
    EXPECT_EQ(inner.scissor, (std::array<GLint, 4>{20, 480 - 30 - 50, 100, 50}));
    EXPECT_FALSE(last.scissorOn);
    EXPECT_EQ(last.origin, (std::array<int, 2>{0, 0}));
    EXPECT_EQ(last.overlayDraws, 1);
    EXPECT_EQ(window->clippingStack().depth(), 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // A child whose drawing fails with another error pops the clip rectangle on its way out.
    failing.onDraw = nullptr;
    inner.onDraw = [] { throw std::runtime_error("not an error value"); };
    // An exception that is not an ErrorValue leaves drawWindow, but the clipping stack is back to
    // empty and the scissor test is off.
    EXPECT_THROW(window->drawWindow(), std::runtime_error);
    EXPECT_EQ(window->clippingStack().depth(), 0u);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    window->removeOverlay(&last);
}

}  // namespace
