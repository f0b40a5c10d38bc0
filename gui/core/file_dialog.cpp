/*
 * Builds and runs file dialog requests. Flags map to a Mode, and ZenityProvider turns a Request
 * into a zenity argument vector and parses its output into paths. ScriptedProvider replays queued
 * answers for tests. Each provider returns an empty vector for a cancel, a failed launch or
 * used-up answers.
 */
#include "gui/core/file_dialog.h"

#include "platform/gui/process.h"

#include <sys/stat.h>

#include <cstdio>

namespace Gui::FileDialog {

Mode selectMode(bool save, bool multiple, bool folders) {
    if (save) return Mode::Save;
    if (!multiple) return folders ? Mode::PickFolder : Mode::OpenFile;
    // Multiple selection of folders is BasketFiles and of files BasketPicker; the folders flag
    // does not matter when saving.
    return folders ? Mode::BasketFiles : Mode::BasketPicker;
}

std::string displayName(const std::string& extension) {
    if (extension == "vltproj") return "KELMRAW Converter 3 Project";
    if (extension == "edl") return "Edit Decision List";
    return extension;
}

// Only the part after the last '/' is checked for a dot: "/tmp/a.b/log" with {"csv"} becomes
// "/tmp/a.b/log.csv", while "notes.txt" stays.
std::string withDefaultExtension(const std::string& path, const std::vector<std::string>& extensions) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    if (extensions.empty() || path.find('.', nameStart) != std::string::npos) return path;
    return path + "." + extensions.front();
}

std::vector<std::string> ZenityProvider::arguments(const Request& request) {
    std::vector<std::string> args{"zenity", "--file-selection"};
    switch (request.mode) {
        case Mode::OpenFile: break;
        case Mode::PickFolder: args.emplace_back("--directory"); break;
        case Mode::Save:
            args.emplace_back("--save");
            args.emplace_back("--confirm-overwrite");
            break;
        // BasketFiles adds --directory and falls through to share the multiple-selection flags
        // with BasketPicker; the separator is a line feed, which run splits on.
        case Mode::BasketFiles:
            args.emplace_back("--directory");
            [[fallthrough]];
        case Mode::BasketPicker:
            args.emplace_back("--multiple");
            args.emplace_back("--separator=\n");
            break;
    }
    if (!request.title.empty()) args.push_back("--title=" + request.title);
    std::string start = request.startDirectory;
    // A non-empty start directory gets a trailing '/' so the default name lands inside it:
    // "/home/u" and "report" give "/home/u/report"; OpenFile passes the directory alone.
    if (!start.empty() && start.back() != '/') start += '/';
    if (request.mode != Mode::OpenFile) start += request.defaultName;
    if (!start.empty()) args.push_back("--filename=" + start);

    // zenity preselects the first filter.
    const auto& extensions = request.extensions;
    std::vector<std::string> own;
    std::string allKnown;
    for (const std::string& extension : extensions) {
        own.push_back("--file-filter=" + displayName(extension) + " | *." + extension);
        allKnown += (allKnown.empty() ? "*." : " *.") + extension;
    }
    const std::string allFiles = "--file-filter=All files | *";
    // Extensions {"csv", "txt"} give "All known files | *.csv *.txt" first, then All files, then
    // one filter each; a single extension puts its own filter first; none adds no filter.
    if (extensions.size() == 1) {
        args.push_back(own.front());
        args.push_back(allFiles);
    } else if (extensions.size() > 1) {
        args.push_back("--file-filter=All known files | " + allKnown);
        args.push_back(allFiles);
        args.insert(args.end(), own.begin(), own.end());
    }
    return args;
}

std::vector<std::string> ZenityProvider::run(const Request& request) {
    std::string output;
    std::string error;
    int status = 0;
    if (!platform::gui::runAndCapture(arguments(request), output, status, error)) {
        std::fprintf(stderr, "File dialog not available: %s\n", error.c_str());
        return {};
    }
    std::vector<std::string> paths;
    // A non-zero exit status yields no paths, the same as a cancel.
    if (status != 0) return paths;
    if (request.mode != Mode::BasketFiles && request.mode != Mode::BasketPicker) {
        // One path, which may itself hold line feeds: zenity ends it with one.
        if (!output.empty() && output.back() == '\n') output.pop_back();
        if (!output.empty()) paths.push_back(output);
        return paths;
    }
    // Empty pieces, such as those from the trailing line feed or from two line feeds in a row, are
    // skipped rather than returned as empty paths.
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        if (end > start) paths.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    return paths;
}

std::vector<std::string> ScriptedProvider::run(const Request& request) {
    requests.push_back(request);
    if (answers.empty()) return {};
    std::vector<std::string> answer = std::move(answers.front());
    answers.pop_front();
    // Only a Save answer whose first path exists (checked with lstat, so a symbolic link counts as
    // existing itself) uses up a replace answer.
    struct stat existing {};
    if (request.mode == Mode::Save && !answer.empty() && ::lstat(answer.front().c_str(), &existing) == 0) {
        askedToReplace.push_back(answer.front());
        const bool yes = replaceAnswers.empty() || replaceAnswers.front();
        if (!replaceAnswers.empty()) replaceAnswers.pop_front();
        if (!yes) return {};
    }
    return answer;
}

}  // namespace Gui::FileDialog
