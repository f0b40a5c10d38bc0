#include "extraction/metadata_extractor.h"

#include "clipio/frame_pattern.h"
#include "clipio/sequence_list.h"
#include "extraction/sequence_names.h"
#include "foundation/path_utils.h"

#include <boost/thread/thread.hpp>

#include <dirent.h>

#include <cerrno>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <set>

namespace {

// The sequence kinds in scan order.
const char* const kSequenceExtensions[] = {".krf", ".krx", ".krfmd", ".dpx", ".exr"};
const std::string kExrExtension = ".exr";

std::size_t sequenceCount(const std::map<std::string, std::vector<ImageBrowserOutput>>& groups,
                          const std::string& extension) {
    auto it = groups.find(extension);
    return it == groups.end() ? 0 : it->second.size();
}

}  // namespace

ErrorValue MetaDataExtractor::scanInput(const std::string& path) {
    // A run begins: its log and outputs spend the base of its bound from here on, what readers
    // print while the scan probes its clips included.
    mRunOutputSpent = 0;
    const foundation::ScopedDiagnosticSink counted(countedDiagnostics());
    scanStartedSignal();
    const std::string input = cygwinToWindowsPath(path);
    int32_t clips = 0;
    int64_t frames = 0;
    mSingleClip = false;
    mQuickTimeFiles.clear();
    mClipFrameCounts.clear();
    mMxfFiles.clear();
    mKelmMxfFiles.clear();
    mRawSequences.clear();
    mExrSequences.clear();
    mSkippedEntries = 0;
    mUnreadableInputs = 0;

    ErrorValue result;
    try {
        // An input that is neither a folder nor a regular file (a FIFO, a device) is not read.
        namespace fs = std::filesystem;
        std::error_code statusError;
        const fs::file_status status = fs::status(input, statusError);
        if (fs::exists(status) && !fs::is_directory(status) && !fs::is_regular_file(status)) {
            skipNonRegularEntry(input);
            scanFinishedSignal(clips, static_cast<int32_t>(frames));
            return result;
        }
        // A single QuickTime clip is the whole input; otherwise the sequences follow.
        if (scanQuickTime(input, clips, frames)) {
            mSingleClip = true;
            scanFinishedSignal(clips, static_cast<int32_t>(frames));
            return result;
        }
        // A single MXF file is the whole input too, found or not.
        if (scanMxf(input, clips, frames)) {
            mSingleClip = mMxfFiles.size() + mKelmMxfFiles.size() == 1;
            scanFinishedSignal(clips, static_cast<int32_t>(frames));
            return result;
        }
        log(1, "Scanning ...\n");
        // Every walk meets the same unreadable entries: each is reported once. The walks share
        // one reading of each folder.
        std::vector<SkippedEntry> skipped;
        FolderListings listings;
        for (const char* extension : kSequenceExtensions) {
            std::vector<ImageBrowserOutput> sequences;
            result = getSequenceList(input, sequences, extension, &skipped, &listings);
            auto& groups = extension == kExrExtension ? mExrSequences : mRawSequences;
            groups.emplace(extension, std::move(sequences));
        }
        std::set<std::string> reported;
        for (const SkippedEntry& entry : skipped) {
            if (!reported.insert(entry.path).second) continue;
            log(4, "Cannot read " + entry.path + ": " + entry.reason + " (skipped)\n");
            ++mSkippedEntries;
        }
        for (const auto& [extension, sequences] : mRawSequences) {
            boost::this_thread::interruption_point();
            for (const ImageBrowserOutput& sequence : sequences) {
                // Each count is at most INT32_MAX; the total stays there too.
                frames = std::min<int64_t>(frames + sequenceFrameCount(sequence, sequence.pattern("#")), INT32_MAX);
                ++clips;
            }
        }
        // Side-car sequences accompany a clip rather than being one.
        const std::size_t found = sequenceCount(mRawSequences, ".krf") + sequenceCount(mRawSequences, ".krx") +
                                  sequenceCount(mRawSequences, ".dpx") + sequenceCount(mExrSequences, ".exr") +
                                  mQuickTimeFiles.size() + mMxfFiles.size() + mKelmMxfFiles.size();
        mSingleClip = found == 1;
    } catch (const ErrorValue& error) {
        result = error;
    } catch (const std::exception& exception) {
        result = ErrorValue();
        result.setMessage(0, exception.what());
    }
    scanFinishedSignal(clips, static_cast<int32_t>(frames));
    return result;
}

void MetaDataExtractor::skipNonRegularEntry(const std::string& path) {
    log(4, "Cannot read " + path + ": " + kNotRegularFileReason + " (skipped)\n");
    ++mSkippedEntries;
}

namespace {

// A folder's listing read with readdir: std::filesystem's iterator makes a path object of
// every entry (a few thousand instructions each), and the clip stages walk every folder
// of the input twice, over thousands of frame files.
struct FolderCloser {
    void operator()(DIR* folder) const { ::closedir(folder); }
};

// The type a listing gives an entry, as std::filesystem::directory_entry keeps it: none when
// the system did not tell (the entry's status is asked then), symlink for a link.
std::filesystem::file_type listedType(unsigned char type) {
    using std::filesystem::file_type;
    switch (type) {
    case DT_REG: return file_type::regular;
    case DT_DIR: return file_type::directory;
    case DT_LNK: return file_type::symlink;
    case DT_FIFO: return file_type::fifo;
    case DT_SOCK: return file_type::socket;
    case DT_CHR: return file_type::character;
    case DT_BLK: return file_type::block;
    default: return file_type::none;
    }
}

// The entry's type with links followed, from the listing where it tells (neither a link nor
// unknown), else from the entry's status (`error` set when that cannot be read).
std::filesystem::file_type followedType(std::filesystem::file_type listed, const std::string& path,
                                        std::error_code& error) {
    if (listed != std::filesystem::file_type::none && listed != std::filesystem::file_type::symlink) {
        error.clear();
        return listed;
    }
    return std::filesystem::status(path, error).type();
}

}  // namespace

int32_t MetaDataExtractor::walkClipFolders(const std::string& root, const std::regex& clipName,
                                           std::initializer_list<std::string_view> nameEndings,
                                           const std::string& errorPrefix,
                                           const std::function<void(const std::string&)>& onClip) {
    namespace fs = std::filesystem;
    std::vector<std::string> pending{root};
    int32_t unreadable = 0;
    std::string text;
    while (!pending.empty()) {
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        const std::unique_ptr<DIR, FolderCloser> listing(::opendir(folder.c_str()));
        if (!listing) {
            const std::error_code error(errno, std::generic_category());
            log(4, errorPrefix + "Cannot read folder " + folder + ": " + error.message() + "\n");
            ++unreadable;
            continue;
        }
        // An entry's path: the folder's, a separator unless it ends with one, the name.
        const std::size_t nameStart = folder.size() + (!folder.empty() && folder.back() != '/' ? 1 : 0);
        text.assign(folder).resize(nameStart, '/');
        std::vector<std::string> subfolders;
        std::error_code ec;
        while (true) {
            errno = 0;
            const dirent* entry = ::readdir(listing.get());
            if (entry == nullptr) {
                if (errno != 0) ec.assign(errno, std::generic_category());
                break;
            }
            const std::string_view name(entry->d_name);
            if (name == "." || name == "..") continue;
            text.resize(nameStart);
            text.append(name);
            const fs::file_type listed = listedType(entry->d_type);
            std::error_code entryError;
            bool folderEntry = followedType(listed, text, entryError) == fs::file_type::directory;
            if (folderEntry && !entryError) {
                // Not a link to a folder: its own type, not its target's.
                const fs::file_type own =
                    listed != fs::file_type::none ? listed : fs::symlink_status(text, entryError).type();
                folderEntry = own != fs::file_type::symlink;
            }
            if (entryError) {
                log(4, errorPrefix + "Cannot read " + text + ": " + entryError.message() + "\n");
                ++unreadable;
                continue;
            }
            if (folderEntry) subfolders.push_back(text);
            if (!isScannableEntry(text)) continue;
            boost::this_thread::interruption_point();
            if (folderEntry) continue;
            const bool candidate = std::any_of(nameEndings.begin(), nameEndings.end(),
                                               [&](std::string_view ending) { return text.ends_with(ending); });
            if (!candidate || !std::regex_search(text, clipName)) continue;
            // A FIFO, device or socket named like a clip would block or mislead the reader.
            if (followedType(listed, text, entryError) != fs::file_type::regular) {
                skipNonRegularEntry(text);
                continue;
            }
            onClip(text);
        }
        if (ec) {
            log(4, errorPrefix + "Cannot read folder " + folder + ": " + ec.message() + "\n");
            ++unreadable;
        }
        pending.insert(pending.end(), std::make_move_iterator(subfolders.rbegin()),
                       std::make_move_iterator(subfolders.rend()));
    }
    return unreadable;
}
