// A window whose 35 skin getters all give null, for tests and benchmarks that draw no skin.
#pragma once

#include "gui/core/window.h"

namespace fixtures {

template <class WindowBase>
class NullSkin : public WindowBase {
public:
    using WindowBase::WindowBase;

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

}  // namespace fixtures
