// FXR::AboutDialog: the "About FXR" box (Help > About FXR). The product logo centred above
// the program's name and version ("FXR 4.4.0.0"), and beside them a scrolling area with the
// credits: the libraries this build uses with the versions it was compiled against (and, for
// zlib, the one it runs against), closed with "OK", Enter or Esc.
//
// Showing while any object of the window holds an input grab does nothing; hiding always
// works. The credits are laid out once, when the dialog is made; the body is filled with
// opaque grey 33. The logo is the window's "FxrLogo64" image (not owned); a window without
// it shows none. Made hidden by the main window; GUI thread only.
#pragma once

#include "foundation/version.h"
#include "gui/widgets/dialog.h"
#include "gui/widgets/label.h"

#include <memory>
#include <string>

namespace Gui {
class Button;
class Png;
class ScrollingArea;
}  // namespace Gui

namespace FXR {

class AboutDialog : public Gui::Dialog {
public:
    // A caption and a value side by side, sized and placed as Gui::DualLabel's, its caption
    // right-aligned and vertically centred. Not used by the dialog itself.
    class DualLabel : public Gui::DualLabel {
    public:
        explicit DualLabel(Gui::Object* parent);
    };

    static constexpr const char* kVersion = foundation::kProgramVersion;

    explicit AboutDialog(Gui::Object* parent);
    ~AboutDialog() override;

    // The credits as shown, each line ended by "\n".
    static std::string creditsText();

    void setVisible(bool visible) override;
    void doResize(int32_t width, int32_t height) override;
    void beginDraw() override;
    void drawEvent() override;

    Gui::Button& okButton() const { return *okButton_; }
    Gui::ScrollingArea& creditsArea() const { return *creditsArea_; }
    Gui::Label& versionLabel() const { return *versionLabel_; }
    Gui::Label& creditsLabel() const { return *creditsLabel_; }
    // The logo's place relative to the dialog.
    int32_t logoX() const { return logoX_; }
    int32_t logoY() const { return logoY_; }

private:
    std::unique_ptr<Gui::Button> okButton_;
    std::unique_ptr<Gui::ScrollingArea> creditsArea_;
    std::unique_ptr<Gui::Label> versionLabel_;
    Gui::Label* creditsLabel_ = nullptr;  // owned by creditsArea_
    Gui::Png* logo_ = nullptr;            // the window's
    int32_t logoX_ = 0;
    int32_t logoY_ = 0;
};

}  // namespace FXR
