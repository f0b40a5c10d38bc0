#include "gui/testing/harness/previews_page.h"

#include "foundation/env_utils.h"
#include "gui/components/file_system_scanner.h"
#include "gui/core/application.h"
#include "gui/core/settings.h"
#include "gui/testing/harness/place.h"
#include "platform/drive_list.h"
#include "testing/gui/preview/test_preview_thread.h"
#include "testing/header_builder.h"

#include <cstdio>
#include <filesystem>

namespace Gui::harness {

namespace {

// The frame header fields the captions show.
KelmrawHeader fixtureHeader(uint32_t rateThousandths) {
    return fixtures::HeaderBuilder(0x00)
        .prefix(3)
        .u32(420, rateThousandths)
        .u32(116, 800)
        .u32(92, 5600)
        .u32(424, 0x10203040)
        .header();
}

std::string writeFixtureFolder() {
    const std::filesystem::path folder = std::filesystem::path(getHomeDirectory()) / "preview_frames";
    std::filesystem::create_directories(folder);
    for (int frame = 0; frame < 10; ++frame) {
        char name[32];
        std::snprintf(name, sizeof name, "A001C003_%06d.krf", frame);
        fixtures::writeFixtureFrame((folder / name).string(), fixtureHeader(23976));
    }
    fixtures::writeFixtureFrame((folder / "Clip.MOV").string(), fixtureHeader(25000));
    fixtures::writeFixtureFrame((folder / "Warm.klk").string(), fixtureHeader(25000));
    return folder.string();
}

}  // namespace

PreviewBrowser::PreviewBrowser(Object* parent, fixtures::TestPreviewThread* thread)
        : GuiComponents::FileSystemPanel(parent, kHomeKey), thread_(thread) {
    setTitle("Previews", 0, 0, 0);
    GuiComponents::FileSystemScanner& lister = *scanner();
    lister.setListRawFrames(true);
    lister.setListQuickTime(true);
    lister.setExtraExtension(".klk");
    lister.start();
}

GuiComponents::ImagePreviewThread* PreviewBrowser::imagePreviewThread() {
    return thread_;
}

PreviewsPage::PreviewsPage(Object* parent) : Object(parent) {
    name_ = "Previews Page";
    folder = writeFixtureFolder();
    drives_ = platform::driveSource();
    platform::setDriveSource(std::make_shared<platform::FakeDriveSource>());
    if (Application* application = this->application(); application != nullptr && application->settings() != nullptr)
        application->settings()->set(PreviewBrowser::kHomeKey, folder);
    thread = std::make_unique<fixtures::TestPreviewThread>(this);
    thread->start();
    browser = std::make_unique<PreviewBrowser>(this, thread.get());
    place(*browser, 10, 10, kWidth - 20, kHeight - 20);
}

PreviewsPage::~PreviewsPage() {
    // The rows' previews go before the thread that serves them.
    browser.reset();
    thread.reset();
    platform::setDriveSource(drives_);
}

}  // namespace Gui::harness
