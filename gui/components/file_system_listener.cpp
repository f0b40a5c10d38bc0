/*
 * Relays the application's drive-change signal to this listener's own changed signal through a
 * private impl that holds the one connection. start connects only when not already connected, stop
 * and isStarted work on that same connection, and the destructor disconnects before the impl goes,
 * so the relay never outlives it.
 */
#include "gui/components/file_system_listener.h"

#include "foundation/error_value.h"
#include "gui/core/application_windows.h"

namespace GuiComponents {

class FileSystemListener::FileSystemListenerImpl {
public:
    explicit FileSystemListenerImpl(FileSystemListener* listener) : listener(listener) {}
    void onDrivesChanged() { listener->changed(); }

    FileSystemListener* listener;
    boost::signals2::connection connection;
};

FileSystemListener::FileSystemListener() : impl_(std::make_unique<FileSystemListenerImpl>(this)) {}

FileSystemListener::~FileSystemListener() { impl_->connection.disconnect(); }

void FileSystemListener::start() {
    if (impl_->connection.connected()) return;
    impl_->connection.disconnect();
    try {
        Gui::ApplicationWindows& application = Gui::ApplicationWindows::instance();
        FileSystemListenerImpl* impl = impl_.get();
        // The lambda keeps the raw impl pointer: this is sound only because the destructor
        // disconnects before impl_ is destroyed.
        impl_->connection = application.drivesChanged.connect([impl] { impl->onDrivesChanged(); });
    } catch (const ErrorValue&) {
        // No application (a test without one): nothing to relay.
    }
}

void FileSystemListener::stop() {
    if (impl_->connection.connected()) impl_->connection.disconnect();
}

bool FileSystemListener::isStarted() const { return impl_->connection.connected(); }

}  // namespace GuiComponents
