// The OpenEXR road of run: one CSV table per OpenEXR frame sequence, its rows read from the
// frames' headers through OpenExrUtil.
#include "extraction/metadata_extractor.h"

#include "clipio/frame_pattern.h"
#include "extraction/csv_output.h"
#include "extraction/frame_read_ahead.h"
#include "extraction/sequence_names.h"
#include "foundation/env_utils.h"
#include "foundation/path_utils.h"
#include "openexr/exr_attribute_mapping.h"
#include "openexr/exr_module.h"
#include "openexr/openexr_util.h"

#include <boost/thread/thread.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <utility>

namespace {

const std::string kExrFrames = ".exr";

// Frames read ahead: the library's parse of a header is the larger part of a frame.
constexpr std::size_t kExrFramesAhead = 4;

// The frame file opened for reading, or -1. The open does not wait (a FIFO in the folder
// must not stall the run).
int openFrame(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

// The FrameReadAhead reader of the run: opens the frame file (`file.descriptor`, -1 when it
// cannot be opened) and, with `library`, hands it to the library's parse (`extra`, the
// parsed header, which then owns the descriptor).
FrameReadAhead::Reader exrFrameReader(const ExrModule* library, bool debug) {
    return [library, debug](FrameReadAhead::Frame& frame) {
        frame.extra.reset();
        FrameStreamOpener::Opened& file = frame.file;
        if (file.descriptor >= 0) ::close(file.descriptor);
        file.descriptor = openFrame(frame.openName);
        if (file.descriptor < 0 || library == nullptr) return;
        frame.extra = std::shared_ptr<ExrParsedHeader>(
            library->parseHeader(frame.openName, std::exchange(file.descriptor, -1), debug), library->freeHeader);
    };
}


}  // namespace

void MetaDataExtractor::processExrSequences() {
    for (const auto& [group, sequences] : mExrSequences) {
        int32_t unnamed = 0;
        for (const ImageBrowserOutput& sequence : sequences) processExrSequence(sequence, group, unnamed);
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
    // The next frames are opened and their headers parsed while this one is mapped (a frame
    // that cannot be named fails to open and is reported below). Without the library each
    // frame is only opened, and reading it reports why.
    const bool exr = group == kExrFrames;
    FrameReadAhead framesAhead(first, end, sequenceFrameNamer(sequence, pattern, mConvertUtf8Paths),
                               kExrFramesAhead, exrFrameReader(exr ? exrModule() : nullptr, isDebug()));
    FrameReadAhead::Frame frame;
    for (int32_t i = first; i < end; ++i) {
        boost::this_thread::interruption_point();
        frameIndexSignal(i);
        framesAhead.next(frame);
        const std::string& name = frame.name;
        const std::string& path = frame.openName;
        int& descriptor = frame.file.descriptor;
        if (descriptor < 0 && !frame.extra) {
            log(4, "\nCannot open file " + name +
                       " (SequenceParser-derived).\nEventually, a sequence naming problem? \n\n");
            ++mFramesUnread;
            continue;
        }

        spent.swap(themes);
        themes.clear();
        bool readable = true;
        if (exr) {
            try {
                if (frame.extra)
                    OpenExrUtil(path, std::static_pointer_cast<ExrParsedHeader>(frame.extra), this)
                        .readMetadata(themes, &spent);
                else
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
    }

    clipRowsDoneSignal();
    writeCsv(csvName, table);
}
