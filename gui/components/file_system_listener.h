// GuiComponents::FileSystemListener: relays the application's drive-change signal
// (Gui::ApplicationWindows::drivesChanged, GUI thread) to changed while started. start is
// idempotent (one connection however often it is called); without an application it stays
// stopped. GUI thread only.
#pragma once

#include <boost/signals2/signal.hpp>

#include <memory>

namespace GuiComponents {

class FileSystemListener {
public:
    class FileSystemListenerImpl;

    FileSystemListener();
    ~FileSystemListener();
    FileSystemListener(const FileSystemListener&) = delete;
    FileSystemListener& operator=(const FileSystemListener&) = delete;

    boost::signals2::signal<void()> changed;

    void start();
    void stop();
    bool isStarted() const;

private:
    std::unique_ptr<FileSystemListenerImpl> impl_;
};

}  // namespace GuiComponents
