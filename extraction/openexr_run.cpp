// The OpenEXR road of run: one CSV table per OpenEXR frame sequence, its rows read from the
// frames' headers through OpenExrUtil.
#include "extraction/metadata_extractor.h"

#include "clipio/frame_pattern.h"
#include "extraction/csv_output.h"
#include "extraction/frame_read_ahead.h"
#include "extraction/selection_set.h"
#include "extraction/sequence_names.h"
#include "foundation/env_utils.h"
#include "foundation/path_utils.h"
#include "openexr/exr_attribute_mapping.h"
#include "openexr/exr_module.h"
#include "openexr/openexr_util.h"

#include <boost/thread/thread.hpp>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

const std::string kExrFrames = ".exr";

// Frames read ahead, at most: enough for the parsing threads to run on while the run's
// thread writes rows.
constexpr std::size_t kExrFramesAhead = 32;

// Fewer parsing threads than this do not pay for handing frames between threads: the run
// then reads each frame itself, on its own thread.
constexpr int32_t kMinExrParsingThreads = 3;
constexpr int32_t kMaxExrParsingThreads = 6;

// The threads that parse ahead: the library's parse of a header is the larger part of a
// frame, several times the rest. Up to six, and one processor left to the run's thread;
// the processors counted are those this process may run on. `forced`, when above 0, instead.
// (On eight processors a seventh thread made a run no faster and cost more processor time.)
int32_t exrParsingThreads(int32_t forced) {
    if (forced > 0) return forced;
    int processors = 0;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) processors = CPU_COUNT(&allowed);
    if (processors <= 0) processors = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(processors - 1, 1, kMaxExrParsingThreads);
}

// The frame file opened for reading, or -1. The open does not wait (a FIFO in the folder
// must not stall the run).
int openFrame(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

// The size of an open file (0 for none, or when it cannot be had).
uint64_t fileSize(int descriptor) {
    struct stat status {};
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0 || status.st_size < 0) return 0;
    return static_cast<uint64_t>(status.st_size);
}

// The entries that `plans`, applied to every frame, remove from the mapped themes, by theme
// (ExrAttributeMapping::Theme): the mapping leaves them out from the start. None when a
// removed name is a WQN border, whose removal moves the border.
std::vector<EntryOmissions> exrOmissions(const std::vector<const StripPlan*>& plans, const std::string& wqnFirstBorder,
                                         const std::string& wqnLastBorder) {
    std::set<std::string, std::less<>> removed;
    for (const StripPlan* plan : plans) plan->collectRemovedNames(removed);
    if (removed.contains(wqnFirstBorder) || removed.contains(wqnLastBorder)) return {};
    std::vector<EntryOmissions> omissions(ExrAttributeMapping::kThemeCount);
    for (std::size_t t = 0; t < omissions.size(); ++t) {
        const std::string_view theme = ExrAttributeMapping::themeName(static_cast<ExrAttributeMapping::Theme>(t));
        bool all = false;
        std::set<std::string, std::less<>> names;
        for (const StripPlan* plan : plans) {
            const auto* listed = plan->removals(theme);
            if (listed == nullptr) continue;
            if (listed->empty()) all = true;
            names.insert(listed->begin(), listed->end());
        }
        // "Master TC" stays whatever the sets say: the start never leaves it out.
        omissions[t] = EntryOmissions(all, names, {});
    }
    return omissions;
}

// What the reader made of a frame (FrameReadAhead's `extra`, used again for later frames).
struct ExrFrameAhead {
    // Debug: the parsed header, handed over on the run's thread, which logs what it holds.
    std::shared_ptr<ExrParsedHeader> parsed;
    // Without debug the header is mapped where it was parsed: `themes` are the frame's, or
    // `failure` why its header cannot be read.
    bool mapped = false;
    std::string failure;
    // The size of the frame file (0 when it could not be opened).
    uint64_t fileBytes = 0;
    // Before the mapping, `themes` hold a spent frame's themes that the run handed back:
    // the mapping takes over their memory.
    MetaData themes;
    MetaData spent;
};

// The FrameReadAhead reader of the run: opens the frame file (`file.descriptor`, -1 when it
// cannot be opened) and, with `library`, has the library parse it (which then owns the
// descriptor) and, without debug, maps the header to the frame's themes.
FrameReadAhead::Reader exrFrameReader(const ExrModule* library, bool debug, bool showKeys,
                                      const ExrMappingStart* start) {
    return [library, debug, showKeys, start](FrameReadAhead::Frame& frame) {
        FrameStreamOpener::Opened& file = frame.file;
        if (file.descriptor >= 0) ::close(std::exchange(file.descriptor, -1));
        if (!frame.extra) frame.extra = std::make_shared<ExrFrameAhead>();
        ExrFrameAhead& ahead = *static_cast<ExrFrameAhead*>(frame.extra.get());
        ahead.parsed.reset();
        ahead.mapped = false;
        ahead.failure.clear();
        file.descriptor = openFrame(frame.openName);
        ahead.fileBytes = fileSize(file.descriptor);
        if (file.descriptor < 0 || library == nullptr) return;
        ExrParsedHeader* parsed = library->parseHeader(frame.openName, std::exchange(file.descriptor, -1), debug);
        if (debug) {
            ahead.parsed = std::shared_ptr<ExrParsedHeader>(parsed, library->freeHeader);
            return;
        }
        // Freed on this thread, which made it.
        const std::unique_ptr<ExrParsedHeader, void (*)(ExrParsedHeader*)> owned(parsed, library->freeHeader);
        ahead.spent.swap(ahead.themes);
        ahead.themes.clear();
        try {
            OpenExrUtil::mapParsedHeader(*library, *parsed, showKeys, ahead.themes, &ahead.spent, start);
        } catch (const OpenExrError& error) {
            ahead.failure = error.what();
        }
        ahead.mapped = true;
    };
}

}  // namespace

void MetaDataExtractor::processExrSequences() {
    for (const auto& [key, sequences] : mExrSequences) {
        const std::string& group = key;
        int32_t unnamed = 0;
        for (const ImageBrowserOutput& sequence : sequences) {
            // The sequence's bytes are those of the frame files it reads.
            runBoundedClip(sequence.plainPattern("#"), 0, [&] { processExrSequence(sequence, group, unnamed); });
        }
    }
}

void MetaDataExtractor::processExrSequence(const ImageBrowserOutput& sequence, const std::string& group,
                                           int32_t& unnamed) {
    boost::this_thread::interruption_point();
    const std::string base = sequenceOutputBase(sequence, mOutputDirectory, unnamed);
    const std::string csvName = base + ".csv";
    const std::string pattern = sequence.pattern("#");
    const int32_t count = sequenceFrameCount(sequence, pattern);
    log(1, "Extracting: " + csvName + " (" + std::to_string(count) + " frames)\n");

    CsvTable table;
    clipFrameCountSignal(count);
    int32_t first = 0;
    int32_t end = count;
    prepareRange(&first, &end, count);

    MetaData themes;
    MetaData spent;  // the frame before's themes: the next frame's take over their memory
    // A frame that cannot be named fails to open and is reported below.
    const FrameReadAhead::Namer nameFrame = sequenceFrameNamer(sequence, pattern, mConvertUtf8Paths);
    // With enough threads the next frames are opened, their headers parsed and (without
    // debug) mapped while this one is written. Without the library each frame is only
    // opened, and reading it reports why. With fewer, each frame is opened and read here.
    const bool exr = group == kExrFrames;
    const int32_t parsingThreads = exrParsingThreads(mExrParsingThreads);
    // Mapped there, the themes leave out from the start what the selection sets below remove.
    std::optional<ExrMappingStart> start;
    std::optional<FrameReadAhead> framesAhead;
    if (parsingThreads >= kMinExrParsingThreads) {
        if (exr && !mDebug) {
            std::vector<const StripPlan*> plans;
            for (const char* name : {"Primary", "Custom"}) {
                auto registered = mRegisteredStripSets.find(name);
                if (registered != mRegisteredStripSets.end()) plans.push_back(registered->second.get());
            }
            start.emplace(exrOmissions(plans, mWqnFirstBorder, mWqnLastBorder));
        }
        framesAhead.emplace(first, end, nameFrame, kExrFramesAhead,
                            exrFrameReader(exr ? exrModule() : nullptr, mDebug, mShowQuickTimeKeys,
                                           start ? &*start : nullptr),
                            static_cast<std::size_t>(parsingThreads));
    }
    FrameReadAhead::Frame frame;
    for (int32_t i = first; i < end; ++i) {
        boost::this_thread::interruption_point();
        frameIndexSignal(i);
        if (framesAhead) {
            framesAhead->next(frame);
        } else {
            nameFrame(i, frame);
            frame.file.descriptor = openFrame(frame.openName);
        }
        const std::string& name = frame.name;
        const std::string& path = frame.openName;
        int& descriptor = frame.file.descriptor;
        ExrFrameAhead* const ahead = static_cast<ExrFrameAhead*>(frame.extra.get());
        addClipBytes(ahead != nullptr ? ahead->fileBytes : fileSize(descriptor));
        if (descriptor < 0 && !(ahead != nullptr && (ahead->mapped || ahead->parsed))) {
            log(4, "\nCannot open file " + name +
                       " (SequenceParser-derived).\nEventually, a sequence naming problem? \n\n");
            ++mFramesUnread;
            checkClipOutputs(i);
            continue;
        }

        spent.swap(themes);
        themes.clear();
        bool readable = true;
        if (exr) {
            try {
                if (ahead != nullptr && ahead->mapped) {
                    if (!ahead->failure.empty()) throw OpenExrError(ahead->failure);
                    themes.swap(ahead->themes);
                    // Its memory goes to a later frame's mapping.
                    ahead->themes.swap(spent);
                } else if (ahead != nullptr && ahead->parsed) {
                    OpenExrUtil(path, ahead->parsed, this).readMetadata(themes, &spent);
                } else
                    OpenExrUtil(path, std::exchange(descriptor, -1), this).readMetadata(themes, &spent);
            } catch (const OpenExrError& error) {
                log(4, "Cannot read OpenEXR file " + path + ": " + error.what() + "\n");
                readable = false;
                // The columns of a header without attributes, so that the row lines up with
                // every other row (and, for a first frame, gives the table its full header).
                themes.clear();
                ExrAttributeMapping().finish(themes, mDebug, mShowQuickTimeKeys);
            }
        }

        if (descriptor >= 0) ::close(std::exchange(descriptor, -1));
        ++(readable ? mFramesRead : mFramesUnread);
        applySelectionSet(themes, "Primary");
        applySelectionSet(themes, "Custom");
        pruneTimecodeTheme(themes);
        if (!readable) {
            // After the pruning, which looks at the timecode values: the same columns stay.
            for (MetaDataTheme& theme : themes)
                for (MetaDataEntry& entry : theme.entries) entry.value = "--";
        }
        appendCsvRow(i, themes, table);
        checkClipOutputs(i);
    }

    clipRowsDoneSignal();
    writeCsv(csvName, table);
}
