/*
 * Builds two identical rows with buildRow, each a group holding a caption and a directory locator,
 * and lays them out in doResize. It also moves the two paths between the locators and a settings
 * store. The forms of loadSettings and saveSettings without arguments look up the application's
 * settings and pass them to the forms that take a store.
 */
#include "app/file_browser_tab.h"

#include "foundation/env_utils.h"
#include "gui/core/application.h"
#include "gui/core/settings.h"
#include "gui/widgets/file_locator.h"
#include "gui/widgets/group.h"
#include "gui/widgets/label.h"

namespace FXR {

namespace {

constexpr int32_t kCaptionColour = static_cast<int32_t>(0x919191FFu);

// One framed row: the group, its right-aligned caption and the locator.
void buildRow(Gui::Object* page, const char* title, std::unique_ptr<Gui::Group>& group,
              std::unique_ptr<Gui::Label>& label, std::unique_ptr<Gui::FileLocator>& locator) {
    // The caption and locator are children of the group, not of the page.
    group = std::make_unique<Gui::Group>(page, 2);
    group->setTitle(title, 0, 0, 0);
    label = std::make_unique<Gui::Label>(group.get());
    label->setText("Home Directory");
    label->setColor(kCaptionColour);
    label->fitToText();
    locator = std::make_unique<Gui::FileLocator>(group.get());
    locator->setMode(Gui::FileLocator::ChooseDirectory);
    locator->fitToImage();
}

// Places the row's caption and locator inside the group and returns the group's height.
int32_t placeRow(Gui::Label& label, Gui::FileLocator& locator) {
    // Right-aligns the caption to end at x 110 and centres it on the locator. With a locator 24
    // high and a caption 14 high, the caption sits at y 34, the locator spans 30 to 54, and the
    // row returns 74.
    label.setPosition(110 - label.width(), (locator.height() - label.height()) / 2 + 29, false);
    locator.setPosition(130, 30, false);
    locator.setSize(360, locator.height());
    return locator.height() + 50;
}

// Null when the object has no application, which makes the settings forms without arguments do
// nothing.
Gui::Settings* applicationSettings(Gui::Object& object) {
    Gui::Application* application = object.application();
    return application != nullptr ? application->settings() : nullptr;
}

}  // namespace

FileBrowserTab::FileBrowserTab(Gui::Object* parent) : Gui::Object(parent) {
    name_ = "FXR Browser Tab";
    buildRow(this, "File Browser", fileBrowserGroup_, fileBrowserLabel_, fileBrowserLocator_);
    buildRow(this, "Custom Metadata Selection Library", customBrowserGroup_, customBrowserLabel_,
             customBrowserLocator_);
}

// Resets each row's locator and caption before their group, custom row first.
FileBrowserTab::~FileBrowserTab() {
    customBrowserLocator_.reset();
    customBrowserLabel_.reset();
    customBrowserGroup_.reset();
    fileBrowserLocator_.reset();
    fileBrowserLabel_.reset();
    fileBrowserGroup_.reset();
}

void FileBrowserTab::loadSettings() {
    if (Gui::Settings* settings = applicationSettings(*this)) loadSettings(*settings);
}

void FileBrowserTab::loadSettings(Gui::Settings& settings) {
    const std::string home = getHomeDirectory();
    // A missing key yields the home directory as the default. setPath's second argument is left
    // empty.
    fileBrowserLocator_->setPath(settings.get(kFileBrowserKey, home), "");
    customBrowserLocator_->setPath(settings.get(kCustomBrowserKey, home), "");
}

void FileBrowserTab::saveSettings() {
    if (Gui::Settings* settings = applicationSettings(*this)) saveSettings(*settings);
}

void FileBrowserTab::saveSettings(Gui::Settings& settings) {
    settings.set(kFileBrowserKey, fileBrowserLocator_->path());
    settings.set(kCustomBrowserKey, customBrowserLocator_->path());
}

void FileBrowserTab::doResize(int32_t width, int32_t height) {
    Gui::Object::doResize(width, height);
    // A resize can arrive before the rows exist. customBrowserLocator_ is made last, so its
    // presence means every row member exists.
    if (!customBrowserLocator_) return;
    const int32_t fileHeight = placeRow(*fileBrowserLabel_, *fileBrowserLocator_);
    const int32_t customHeight = placeRow(*customBrowserLabel_, *customBrowserLocator_);
    fileBrowserGroup_->setPosition(16, 64, false);
    fileBrowserGroup_->setSize(this->width() - 32, fileHeight);
    // The first group starts at 64 and is locator height + 50 high. Placing the second group at
    // locator height + 124 therefore leaves a 10-pixel gap between them.
    customBrowserGroup_->setPosition(16, fileBrowserLocator_->height() + 124, false);
    customBrowserGroup_->setSize(this->width() - 32, customHeight);
}

}  // namespace FXR
