#include "extraction/metadata_extractor.h"

#include "clipio/frame_pattern.h"
#include "clipio/sequence_list.h"
#include "extraction/sequence_names.h"
#include "foundation/path_utils.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <exception>
#include <filesystem>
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

int32_t MetaDataExtractor::walkClipFolders(const std::string& root, const std::regex& clipName,
                                           std::initializer_list<std::string_view> nameEndings,
                                           const std::string& errorPrefix,
                                           const std::function<void(const std::string&)>& onClip) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> pending{fs::path(root)};
    int32_t unreadable = 0;
    while (!pending.empty()) {
        const fs::path folder = pending.back();
        pending.pop_back();
        fs::directory_iterator it(folder, ec);
        if (ec) {
            log(4, errorPrefix + "Cannot read folder " + folder.string() + ": " + ec.message() + "\n");
            ++unreadable;
            continue;
        }
        std::vector<fs::path> subfolders;
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) break;
            const fs::directory_entry& entry = *it;
            std::error_code entryError;
            const bool folderEntry = entry.is_directory(entryError) && !entry.is_symlink(entryError);
            if (entryError) {
                log(4, errorPrefix + "Cannot read " + entry.path().string() + ": " + entryError.message() + "\n");
                ++unreadable;
                continue;
            }
            if (folderEntry) subfolders.push_back(entry.path());
            const std::string text = entry.path().string();
            if (!isScannableEntry(text)) continue;
            boost::this_thread::interruption_point();
            if (folderEntry) continue;
            const bool candidate = std::any_of(nameEndings.begin(), nameEndings.end(),
                                               [&text](std::string_view ending) { return text.ends_with(ending); });
            if (!candidate || !std::regex_search(text, clipName)) continue;
            // A FIFO, device or socket named like a clip would block or mislead the reader.
            if (!entry.is_regular_file(entryError)) {
                skipNonRegularEntry(text);
                continue;
            }
            onClip(text);
        }
        if (ec) {
            log(4, errorPrefix + "Cannot read folder " + folder.string() + ": " + ec.message() + "\n");
            ++unreadable;
        }
        pending.insert(pending.end(), subfolders.rbegin(), subfolders.rend());
    }
    return unreadable;
}
