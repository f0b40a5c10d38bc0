/*
 * Builds the about box. The constructor makes the OK button, the version label and a scrolling
 * area that owns a credits label, places them from the title height, and takes the logo from the
 * window's resource registry. doResize sizes the credits area and moves the button to the lower
 * right. beginDraw fills the body with opaque grey, and drawEvent paints only the logo. The
 * credits label keeps its rendered text in a texture that is rebuilt whenever its size differs
 * from the size it was last built for.
 */
#include "app/about_dialog.h"

#include "app/main_window.h"
#include "foundation/error_value.h"
#include "gpu/frame_buffer.h"
#include "gpu/pixel_format.h"
#include "gpu/scoped_guards.h"
#include "gpu/texture.h"
#include "gui/core/application.h"
#include "gui/core/kelm_resource.h"
#include "gui/core/png_image.h"
#include "gui/core/window.h"
#include "gui/widgets/button.h"
#include "gui/widgets/fill.h"
#include "gui/widgets/scrolling_area.h"

#include <GL/glew.h>
#include <OpenColorIO/OpenColorABI.h>
#include <boost/version.hpp>
#include <tinyxml.h>
#include <zlib.h>

#include <cstdlib>

namespace FXR {

namespace {

constexpr int32_t kLogoSize = 64;
// The body's grey, 33 of 255 in each channel.
constexpr uint8_t kBodyGrey = 33;

// The notice of the OpenGL Extension Wrangler Library, as the copyright file of Debian's GLEW
// package (/usr/share/doc/libglew-dev/copyright) gives it: the copyright lines and licence of
// the library's own files, then the copyright and licence of the Mesa code it contains.
constexpr const char* kGlewNotice =
    "Using The OpenGL Extension Wrangler Library\n"
    "Copyright 2002-2008 Milan Ikits <milan.ikits@ieee.org>\n"
    "Copyright 2002-2008 Marcelo E. Magallon <mmagallo@debian.org>\n"
    "Copyright 2002 Lev Povalahev\n"
    "License: BSD-3-clause\n"
    "\n"
    "Contains code under the Mesa license: Copyright 1999-2007 Brian Paul\n";

// The credits label, drawn once into a texture over the dialog's grey and from then on as
// that texture: the text never changes while the dialog lives, and its hundreds of glyphs
// would otherwise be drawn again every frame. Draws as a plain label where no texture can be
// made (no GPU, no frame buffer).
class CreditsLabel : public Gui::Label {
public:
    using Gui::Label::Label;

    // Comparing with the last built size makes the first draw build the cache, because the size
    // fields start at -1, and makes any later resize rebuild it. A failed build leaves cache_
    // empty, so the label draws its glyphs directly every frame.
    void drawEvent() override {
        if (cacheWidth_ != width() || cacheHeight_ != height()) buildCache();
        if (!cache_ || !cache_->isValid()) {
            Gui::Label::drawEvent();
            return;
        }
        // Saves colour, blend and enable state, so switching blending off and the rectangle target
        // on does not carry over into later drawing.
        pylon::scoped_attrib saved(GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT);
        // Opaque: the texture holds the finished pixels over the grey body.
        glDisable(GL_BLEND);
        glEnable(GL_TEXTURE_RECTANGLE);
        // White modulation leaves the texture's pixels unchanged.
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        cache_->render(0, 0, 0, 0);
    }

private:
    void buildCache() {
        // The size is recorded before any early return, so a failing build is tried once per size,
        // not once per frame.
        cacheWidth_ = width();
        cacheHeight_ = height();
        cache_.reset();
        // Without a GPU or with an empty area there is no cache, and the label draws plainly.
        if (gpu() == nullptr || width() <= 0 || height() <= 0) return;
        auto texture = std::make_unique<pylon::Texture>(gpu());
        pylonTextureInternalFormat internal;
        internal.select(4, 8);
        pylonTextureExternalFormat external;
        external.select(4, 8);
        // Nearest filtering on a rectangle target keeps the text's pixels from being blurred.
        if (texture->create(width(), height(), internal, external, GL_TEXTURE_RECTANGLE, GL_NEAREST, GL_NEAREST,
                            GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE)
                .isError)
            return;
        pylon::FrameBuffer* target = nullptr;
        try {
            // getFrameBuffer may throw ErrorValue. That, a null target or an invalid target each
            // leave cache_ empty.
            target = texture->getFrameBuffer(false);
        } catch (const ErrorValue&) {
            return;  // drawn as a plain label
        }
        if (target == nullptr || !target->isValid()) return;
        {
            pylon::scoped_bind bound(target);
            // Clearing to the body's grey bakes the text over the same background the dialog
            // paints, which lets drawEvent draw the texture with blending off.
            glClearColor(kBodyGrey / 255.0f, kBodyGrey / 255.0f, kBodyGrey / 255.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            pylon::scoped_attrib saved(GL_CURRENT_BIT);
            glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
            // The scoped bind ends at the next brace, so the frame buffer is unbound before the
            // texture is kept.
            Gui::Label::drawEvent();
        }
        // Only a completely drawn texture becomes the cache.
        cache_ = std::move(texture);
    }

    std::unique_ptr<pylon::Texture> cache_;
    int32_t cacheWidth_ = -1;
    int32_t cacheHeight_ = -1;
};

// Falls back to "FXR" when the object has no application. The name feeds both the title and the
// version label.
std::string applicationName(Gui::Object& object) {
    Gui::Application* application = object.application();
    return application != nullptr ? application->name() : "FXR";
}

}  // namespace

AboutDialog::DualLabel::DualLabel(Gui::Object* parent) : Gui::DualLabel(parent) { caption().setAlignment(2, 1); }

std::string AboutDialog::creditsText() {
    std::string text;
    // BOOST_VERSION packs major*100000 + minor*100 + patch, so 107200 gives "1.72.0".
    text += "Using boost version " + std::to_string(BOOST_VERSION / 100000) + "." +
            std::to_string(BOOST_VERSION / 100 % 1000) + "." + std::to_string(BOOST_VERSION % 100) + "\n\n";
    text += "Using LIBTIFF, Version 4.1.0\n"
            "Copyright (c) 1988-1996 Sam Leffler\n"
            "Copyright (c) 1991-1996 Silicon Graphics, Inc.\n\n";
    text += "Using libjpeg version 9c  14-Jan-2018\n\n";
    // Reports both the header's zlib version and the linked library's, which can differ.
    text += std::string("Compiled against zlib ") + ZLIB_VERSION + ", running against zlib " + zlibVersion() + "\n\n";
    text += "Using tinyxml version " + std::to_string(TIXML_MAJOR_VERSION) + "." + std::to_string(TIXML_MINOR_VERSION) +
            "." + std::to_string(TIXML_PATCH_VERSION) + "\n\n";
    text += std::string("Using OpenColorIO [") + OCIO_VERSION + "]\n\n";
    text += kGlewNotice;
    return text;
}

AboutDialog::AboutDialog(Gui::Object* parent) : Gui::Dialog(parent) {
    name_ = "FXR About Dialog";
    const std::string name = applicationName(*this);
    setTitle("About " + name);
    if (Gui::Window* w = window())
        if (auto* registry = dynamic_cast<Gui::KelmResource*>(w->resources())) logo_ = registry->image("FxrLogo64");

    okButton_ = std::make_unique<Gui::Button>(this);
    okButton_->setText("OK");
    okButton_->setHighlighted(true);
    okButton_->fitToContent();
    okButton_->setSize(100, okButton_->height());
    okButton_->clicked.connect([this](Gui::Control&) { Gui::Dialog::close(); });

    auto credits = std::make_unique<CreditsLabel>(this);
    credits->setText(creditsText());
    credits->fitToText();
    creditsLabel_ = credits.get();
    creditsArea_ = std::make_unique<Gui::ScrollingArea>(this, std::move(credits));

    versionLabel_ = std::make_unique<Gui::Label>(this);
    versionLabel_->setText(name + " " + kVersion);
    versionLabel_->fitToText();

    const int32_t t = titleHeight();
    versionLabel_->setPosition(20, t + kLogoSize + 20, false);
    // The logo is centred over the version label. For a label 120 wide, logoX is |120-64|/2+20 =
    // 48. The version label itself sits at x 20, below the logo band at title height + 64 + 20.
    logoX_ = std::abs(versionLabel_->width() - kLogoSize) / 2 + 20;
    logoY_ = t + 20;
    // The credits area starts 20 pixels right of the label, top-aligned with the logo. Its size
    // comes from doResize.
    creditsArea_->setPosition(versionLabel_->x(false) + versionLabel_->width() + 20, t + 20, false);
    setSize(600, 400);
}

// Destroys the children in the reverse order of creation. The credits label goes with
// creditsArea_, so creditsLabel_ no longer points to a live object after this.
AboutDialog::~AboutDialog() {
    versionLabel_.reset();
    creditsArea_.reset();
    okButton_.reset();
}

// Showing is refused while the window holds an input grab. Hiding always reaches the base class,
// and both cases request a redraw.
void AboutDialog::setVisible(bool visible) {
    if (visible) {
        Gui::Window* w = window();
        if (w != nullptr && w->hasInputGrab()) return;
    }
    Gui::Dialog::setVisible(visible);
    update();
}

void AboutDialog::doResize(int32_t width, int32_t height) {
    Gui::Dialog::doResize(width, height);
    // doResize can run before the constructor has made the children. versionLabel_ is made after
    // okButton_ and creditsArea_, so once it exists the other two do too.
    if (!versionLabel_) return;
    const int32_t areaX = creditsArea_->x(false);
    // For a 600 by 400 dialog with a 20-pixel title, a 24-pixel button and the area at x 160, the
    // area becomes 420 by 296 and the button goes to (478, 350).
    creditsArea_->setSize(this->width() - areaX - 20, this->height() - titleHeight() - okButton_->height() - 60);
    okButton_->setPosition(this->width() - 122, this->height() - 50, false);
}

void AboutDialog::beginDraw() { beginDrawWithOpaqueBody(kBodyGrey, kBodyGrey, kBodyGrey); }

void AboutDialog::drawEvent() {
    // A missing or invalid logo draws nothing.
    if (logo_ != nullptr && logo_->isValid()) logo_->drawAt(logoX_, logoY_);
}

}  // namespace FXR
