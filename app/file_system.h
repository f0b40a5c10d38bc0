// The GUI program's two browser panels on the file-system panel:
//
// FXR::FileSystem, the clip browser ("File Browser", home from "FileBrowser.HomeDirectory"):
// lists the clips and frame sequences the extraction takes (DPX and side-cars in any case;
// .mov, .dpx, .DPX, .krf, .krfmd, .mxf, .exr, .krx exactly) and emits clipChosen when a
// row that is not a folder is pressed, double-clicked or reached with Up or Down.
//
// FXR::CustomFileSystem, the library of selection files (home from
// "CustomXmlBrowser.HomeDirectory"): lists ".xml" and ".XML" files, shows the folder
// "CustomXmlSamples" beside the program as "Demo Metadata Selection Files" above Home, and
// reveals a file the user has just saved (revealFile).
//
// Both open a small context menu (a right press on a row, or Ctrl + left click) with
// "Refresh", "Refresh and Open" and "Show in Explorer" as the row allows, and rebuild their
// tree when the preferences change their home folder. GUI thread only.
#pragma once

#include "app/notifications.h"
#include "gui/components/file_system_panel.h"

#include <boost/signals2/signal.hpp>

#include <memory>
#include <string>
#include <vector>

namespace FXR {

class FileSystem : public GuiComponents::FileSystemPanel {
public:
    explicit FileSystem(Gui::Object* parent, std::shared_ptr<GuiComponents::FolderReader> reader = nullptr);
    ~FileSystem() override;

    boost::signals2::signal<void(GuiComponents::FileSystemItem*)> clipChosen;

    void mouseReleaseEvent(Gui::MouseEvent& event) override;
    void keyDownEvent(Gui::KeyEvent& event) override;
    // The main window's (null: the program renders no previews).
    GuiComponents::ImagePreviewThread* imagePreviewThread() override;

    void showContextMenu(const std::vector<Gui::TreeItem*>& items, int x, int y);
    void onPreferencesChanged(std::shared_ptr<Notifications::Notification> notification);
    void onItemChosen(GuiComponents::FileSystemItem* item);
    void rescanRecursively(GuiComponents::FileSystemItem* item);
    // The path handed to the desktop's folder view for a row.
    std::string explorerPath(GuiComponents::FileSystemItem* item);
    void showInExplorer(GuiComponents::FileSystemItem* item);

private:
    boost::signals2::scoped_connection preferences_;
};

class CustomFileSystem : public GuiComponents::FileSystemPanel {
public:
    explicit CustomFileSystem(Gui::Object* parent, std::shared_ptr<GuiComponents::FolderReader> reader = nullptr);
    ~CustomFileSystem() override;

    void mouseReleaseEvent(Gui::MouseEvent& event) override;
    void keyDownEvent(Gui::KeyEvent& event) override;
    // The main window's (null: the program renders no previews).
    GuiComponents::ImagePreviewThread* imagePreviewThread() override;

    void showContextMenu(const std::vector<Gui::TreeItem*>& items, int x, int y);
    void onPreferencesChanged(std::shared_ptr<Notifications::Notification> notification);
    // Selects the saved file's row in its folder ('/'-separated path), adding it as the
    // folder's first row when missing (a listing of the folder under way does not add it a
    // second time); null (nothing added) when the folder is not in the tree.
    Gui::TreeItem* revealFile(const std::string& path);
    static Gui::TreeItem* findChildByText(Gui::TreeItem* folder, const std::string& name);
    void addDemoFolder();
    void rescan(GuiComponents::FileSystemItem* item);
    void rescanRecursively(GuiComponents::FileSystemItem* item);
    std::string explorerPath(GuiComponents::FileSystemItem* item);
    void showInExplorer(GuiComponents::FileSystemItem* item);
    // The folder a save should start in: the current row's folder, else Home's.
    std::string currentFolder();

private:
    boost::signals2::scoped_connection preferences_;
};

// The folder of the demonstration selection files beside the program file ("" when the
// program's path is not known).
std::string customXmlSamplesFolder();

}  // namespace FXR
