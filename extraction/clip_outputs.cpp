// The bound on what a run produces: each clip's outputs and log counted as they are made, the
// clip stopped and its files removed once they pass its share and what is left of the run's
// base; what stays of each clip beyond its share, and the run's log outside its clips, spend
// the base.
#include "extraction/metadata_extractor.h"

#include "foundation/diagnostics.h"

#include <sys/stat.h>

namespace {

uint64_t saturatingSum(uint64_t a, uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

uint64_t saturatingProduct(uint64_t a, uint64_t b) { return a != 0 && b > UINT64_MAX / a ? UINT64_MAX : a * b; }

// Marks the text going to the log in this scope as counted already; the mark is as it was
// after the scope, also when the log throws.
class CountedAlready {
public:
    explicit CountedAlready(bool& flag) : flag_(flag), before_(flag) { flag_ = true; }
    ~CountedAlready() { flag_ = before_; }
    CountedAlready(const CountedAlready&) = delete;
    CountedAlready& operator=(const CountedAlready&) = delete;

private:
    bool& flag_;
    const bool before_;
};

}  // namespace

uint64_t MetaDataExtractor::clipOutputShare(uint64_t clipBytes) const {
    return saturatingProduct(mClipOutputPerClipByte, clipBytes);
}

uint64_t MetaDataExtractor::runOutputBaseLeft() const {
    return mClipOutputBase > mRunOutputSpent ? mClipOutputBase - mRunOutputSpent : 0;
}

uint64_t MetaDataExtractor::clipOutputBound(const ClipOutputs& clip) const {
    return saturatingSum(clip.baseLeft, clipOutputShare(clip.clipBytes));
}

bool MetaDataExtractor::clipPastBound() const {
    return mClip != nullptr && mClip->produced > clipOutputBound(*mClip);
}

void MetaDataExtractor::countClipOutput(uint64_t bytes) {
    if (mClip != nullptr) {
        mClip->produced = saturatingSum(mClip->produced, bytes);
    } else {
        mRunOutputSpent = saturatingSum(mRunOutputSpent, bytes);
    }
}

void MetaDataExtractor::countShownOutput(uint64_t bytes) {
    countClipOutput(bytes);
    noteShownOutput(bytes);
}

void MetaDataExtractor::noteShownOutput(uint64_t bytes) {
    if (mClip != nullptr) mClip->shown = saturatingSum(mClip->shown, bytes);
}

uint64_t MetaDataExtractor::clipFileBytes(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || status.st_size < 0) return 0;
    return static_cast<uint64_t>(status.st_size);
}

void MetaDataExtractor::addClipBytes(uint64_t bytes) {
    if (mClip != nullptr) mClip->clipBytes = saturatingSum(mClip->clipBytes, bytes);
}

foundation::DiagnosticSink MetaDataExtractor::countedDiagnostics() {
    const foundation::DiagnosticSink* const previous = foundation::currentDiagnosticSink();
    return [this, previous](int32_t level, const std::string& text) {
        countShownOutput(text.size());
        if (previous == nullptr || !*previous) return;
        const CountedAlready counted(mLogCounted);
        (*previous)(level, text);
    };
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
    return !clipPastBound();
}

void MetaDataExtractor::runBoundedClip(const std::string& clip, uint64_t clipBytes,
                                       const std::function<void()>& body) {
    ClipOutputs outputs;
    outputs.clip = clip;
    outputs.clipBytes = clipBytes;
    outputs.baseLeft = runOutputBaseLeft();
    ClipOutputs* const outer = mClip;
    mClip = &outputs;
    const auto announceTable = [this, &outputs] {
        if (!outputs.table) return;
        const auto [file, lines, columns, separator] = *outputs.table;
        csvWrittenSignal(file, lines, columns, separator);
    };
    // What stays of the clip beyond its share spends the run's base (counted once the clip is
    // no longer under way).
    const auto settle = [this, &outputs](uint64_t stays) {
        const uint64_t share = clipOutputShare(outputs.clipBytes);
        if (stays > share) countClipOutput(stays - share);
    };
    bool stopped = false;
    {
        const foundation::ScopedDiagnosticSink counted(countedDiagnostics());
        try {
            body();
            // What was logged after the last output counts as well.
            checkClipOutputs();
        } catch (const ClipOutputBoundPassed&) {
            stopped = true;
        } catch (...) {
            mClip = outer;
            settle(outputs.produced);
            announceTable();
            throw;
        }
    }
    mClip = outer;
    if (!stopped) {
        settle(outputs.produced);
        announceTable();
        return;
    }
    // Newest first: a file's copies were made after it. A file its writer removed already is
    // not removed again: its name may be another run's file by now.
    for (auto file = outputs.files.rbegin(); file != outputs.files.rend(); ++file) file->remove();
    ++mFailedClips;
    const std::string message =
        "Stopped " + clip + " at frame " + std::to_string(outputs.frame < 0 ? 0 : outputs.frame) +
        ": its outputs and log came to " + std::to_string(outputs.produced) + " bytes, past the bound of " +
        std::to_string(clipOutputBound(outputs)) + " bytes (" + std::to_string(outputs.baseLeft) +
        " left of the run's base + " + std::to_string(mClipOutputPerClipByte) + " x its " +
        std::to_string(outputs.clipBytes) + " bytes); the files it wrote in this run were removed.\n";
    // Of the clip, its log and this message stay.
    settle(saturatingSum(outputs.shown, message.size()));
    const CountedAlready counted(mLogCounted);
    log(4, message);
}
