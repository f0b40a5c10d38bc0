// The bound on what one clip's run produces: the clip's outputs and log counted as they are
// made, the clip stopped and its files removed once they pass the bound.
#include "extraction/metadata_extractor.h"

#include "foundation/diagnostics.h"

#include <sys/stat.h>

namespace {

uint64_t saturatingSum(uint64_t a, uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

uint64_t saturatingProduct(uint64_t a, uint64_t b) { return a != 0 && b > UINT64_MAX / a ? UINT64_MAX : a * b; }

}  // namespace

uint64_t MetaDataExtractor::clipOutputBound(uint64_t clipBytes) const {
    return saturatingSum(mClipOutputBase, saturatingProduct(mClipOutputPerClipByte, clipBytes));
}

uint64_t MetaDataExtractor::clipOutputBound() const { return clipOutputBound(mClip != nullptr ? mClip->clipBytes : 0); }

void MetaDataExtractor::countClipOutput(uint64_t bytes) {
    if (mClip != nullptr) mClip->produced = saturatingSum(mClip->produced, bytes);
}

uint64_t MetaDataExtractor::clipFileBytes(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || status.st_size < 0) return 0;
    return static_cast<uint64_t>(status.st_size);
}

void MetaDataExtractor::addClipBytes(uint64_t bytes) {
    if (mClip != nullptr) mClip->clipBytes = saturatingSum(mClip->clipBytes, bytes);
}

bool MetaDataExtractor::openClipOutput(CrLfTextFile& file, const std::string& path) {
    if (!file.open(path, mCopyNumbers)) return false;
    if (mClip != nullptr) mClip->files.push_back(file.createdFile());
    return true;
}

void MetaDataExtractor::outputCreated(const foundation::CreatedFile& file) {
    if (mClip != nullptr) mClip->files.push_back(file);
}

bool MetaDataExtractor::outputWritten(uint64_t bytes) {
    countClipOutput(bytes);
    return mClip == nullptr || mClip->produced <= clipOutputBound();
}

void MetaDataExtractor::runBoundedClip(const std::string& clip, uint64_t clipBytes,
                                       const std::function<void()>& body) {
    ClipOutputs outputs;
    outputs.clip = clip;
    outputs.clipBytes = clipBytes;
    ClipOutputs* const outer = mClip;
    mClip = &outputs;
    const auto announceTable = [this, &outputs] {
        if (!outputs.table) return;
        const auto [file, lines, columns, separator] = *outputs.table;
        csvWrittenSignal(file, lines, columns, separator);
    };
    bool stopped = false;
    {
        // What readers below the engine print on this thread counts too; it goes on to the
        // sink that was there (the GUI's, which logs it: counted once).
        const foundation::DiagnosticSink* const previous = foundation::currentDiagnosticSink();
        const foundation::ScopedDiagnosticSink counted([this, previous](int32_t level, const std::string& text) {
            countClipOutput(text.size());
            if (previous == nullptr || !*previous) return;
            const bool forwarded = mDiagnosticForwarded;
            mDiagnosticForwarded = true;
            try {
                (*previous)(level, text);
            } catch (...) {
                mDiagnosticForwarded = forwarded;
                throw;
            }
            mDiagnosticForwarded = forwarded;
        });
        try {
            body();
            // What was logged after the last output counts as well.
            checkClipOutputs();
        } catch (const ClipOutputBoundPassed&) {
            stopped = true;
        } catch (...) {
            mClip = outer;
            announceTable();
            throw;
        }
    }
    mClip = outer;
    if (!stopped) {
        announceTable();
        return;
    }
    // Newest first: a file's copies were made after it. A file its writer removed already is
    // not removed again: its name may be another run's file by now.
    for (auto file = outputs.files.rbegin(); file != outputs.files.rend(); ++file) file->remove();
    ++mFailedClips;
    const uint64_t bound = clipOutputBound(outputs.clipBytes);
    log(4, "Stopped " + clip + " at frame " + std::to_string(outputs.frame < 0 ? 0 : outputs.frame) +
               ": its outputs and log came to " + std::to_string(outputs.produced) + " bytes, past the bound of " +
               std::to_string(bound) + " bytes (" + std::to_string(mClipOutputBase) + " + " +
               std::to_string(mClipOutputPerClipByte) + " x its " + std::to_string(outputs.clipBytes) +
               " bytes); the files it wrote in this run were removed.\n");
}
