// The OpenEXR road of run: one CSV table per OpenEXR frame sequence, its rows read from the
// frames' headers through OpenExrUtil.
#include "extraction/metadata_extractor.h"

#include "clipio/frame_pattern.h"
#include "extraction/csv_output.h"
#include "extraction/sequence_names.h"
#include "foundation/env_utils.h"
#include "foundation/path_utils.h"
#include "openexr/exr_attribute_mapping.h"
#include "openexr/openexr_util.h"

#include <boost/thread/thread.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace {

const std::string kExrFrames = ".exr";

// The frame file opened for reading, or -1. The open does not wait (a FIFO in the folder
// must not stall the run).
int openFrame(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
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
    for (int32_t i = first; i < end; ++i) {
        boost::this_thread::interruption_point();
        frameIndexSignal(i);
        std::string name;
        try {
            name = sequenceFrameName(sequence, pattern, i);
        } catch (const ErrorValue&) {
            // The frame then fails to open and is reported below.
            name.clear();
        }
        const std::string path = mConvertUtf8Paths ? utf8ToLocal(name) : name;
        int descriptor = openFrame(path);
        if (descriptor < 0) {
            log(4, "\nCannot open file " + name +
                       " (SequenceParser-derived).\nEventually, a sequence naming problem? \n\n");
            ++mFramesUnread;
            continue;
        }

        spent.swap(themes);
        themes.clear();
        bool readable = true;
        if (group == kExrFrames) {
            try {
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

        if (descriptor >= 0) ::close(descriptor);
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
