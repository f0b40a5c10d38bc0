// A window whose 35 skin getters all give null, for tests and benchmarks that draw no skin;
// NullWindow also answers every platform operation with nothing (a 1632 x 918 client area,
// no modifiers, posted work run at once), for benchmarks that need no display.
#pragma once

#include "gui/core/window.h"

#include <functional>
#include <string>
#include <vector>

namespace fixtures {

// Inherits the base's constructors, so the null skin can sit over Gui::Window or any class derived
// from it that declares these getters.
template <class WindowBase>
class NullSkin : public WindowBase {
public:
    using WindowBase::WindowBase;

    // Every getter below returns nullptr without touching the window. Any drawing path that uses a
    // skin font or image therefore receives null here.
    Gui::Font* defaultFont() override { return nullptr; }
    Gui::Font* italicFont() override { return nullptr; }
    Gui::Png* buttonImage() override { return nullptr; }
    Gui::Png* radioButtonImage() override { return nullptr; }
    Gui::Png* checkboxImage() override { return nullptr; }
    Gui::Png* unavailableSkin1() override { return nullptr; }
    Gui::Png* unavailableSkin2() override { return nullptr; }
    Gui::Png* scrollbarImage() override { return nullptr; }
    Gui::Png* sliderImage() override { return nullptr; }
    Gui::Png* textFieldImage() override { return nullptr; }
    Gui::Png* tabImage() override { return nullptr; }
    Gui::Png* tabCloseImage() override { return nullptr; }
    Gui::Png* fileLocatorButtonImage() override { return nullptr; }
    Gui::Png* tooltipImage() override { return nullptr; }
    Gui::Png* dropdownImage() override { return nullptr; }
    Gui::Png* dropdownArrowImage() override { return nullptr; }
    Gui::Png* dropdownListImage() override { return nullptr; }
    Gui::Png* colorWheelImage() override { return nullptr; }
    Gui::Png* colorWheelPickerImage() override { return nullptr; }
    Gui::Font* dialogTitleFont() override { return nullptr; }
    Gui::Png* dialogImage() override { return nullptr; }
    Gui::Png* dialogShadowImage() override { return nullptr; }
    Gui::Font* messageBoxFont() override { return nullptr; }
    Gui::Font* messageBoxSmallFont() override { return nullptr; }
    Gui::Font* groupTitleFont() override { return nullptr; }
    Gui::Png* groupWithTitleImage() override { return nullptr; }
    Gui::Png* groupWithoutTitleImage() override { return nullptr; }
    Gui::Png* groupSmallImage() override { return nullptr; }
    Gui::Png* groupSeparatorImage() override { return nullptr; }
    Gui::Png* treeArrowRightImage() override { return nullptr; }
    Gui::Png* treeArrowDownImage() override { return nullptr; }
    Gui::Png* treeProgressImage() override { return nullptr; }
    Gui::Png* warningIconSmall() override { return nullptr; }
    Gui::Png* mousePointerImage() override { return nullptr; }
    Gui::Png* borderSunkenImage() override { return nullptr; }
};

// Unlike TestWindow, NullWindow records nothing: each platform call below is either a no-op or
// returns a fixed value.
class NullWindow : public NullSkin<Gui::Window> {
public:
    // Passes the application straight to the window base.
    explicit NullWindow(Gui::Application* application) : NullSkin<Gui::Window>(application) {}
    void close() override {}
    void hide() override {}
    void show() override {}
    void setTitle(const std::string&) override {}
    // The window always reports itself at the screen origin.
    Gui::Xy<int> position() override { return Gui::Xy<int>(0, 0); }
    // The client area is fixed at 1632 x 918, which is 16:9 (1632 / 16 = 918 / 9 = 102).
    int32_t clientWidth() override { return 1632; }
    int32_t clientHeight() override { return 918; }
    // Zero means no modifier key is ever reported as held.
    uint8_t heldModifierKeys() override { return 0; }
    // Every dialog returns an empty list, whatever the title, filters or mode.
    std::vector<std::string> fileDialog(const std::string&, bool, const std::string&, const std::vector<std::string>&,
                                        bool, bool, const std::string&) override {
        return {};
    }
    // windowHook and the cursor calls do nothing.
    void windowHook() override {}
    void hideCursor() override {}
    void showCursor() override {}
    // Runs the function at once on the calling thread, before returning. TestWindow instead queues
    // it for runPosted.
    void postToGuiThread(std::function<void()> function) override { function(); }
};

}  // namespace fixtures
