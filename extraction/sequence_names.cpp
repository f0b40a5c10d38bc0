#include "extraction/sequence_names.h"

#include "foundation/path_utils.h"

std::string sequenceOutputBase(const ImageBrowserOutput& sequence, const std::string& outputDirectory,
                               int32_t& unnamed) {
    std::string base = sequence.baseName();
    if (base.empty()) base = "KelmExtractorOutput_" + std::to_string(unnamed++);
    if (!outputDirectory.empty()) base = cygwinToWindowsPath(outputDirectory + "/" + base);
    if (!base.empty() && base.back() == '.') base.pop_back();
    return base;
}

void removeSingleFrameRange(std::string& name, const ImageBrowserOutput& sequence) {
    if (sequence.digits() != 0) return;
    const std::string range = "0-0" + sequence.postfix();
    if (name.size() >= range.size() && name.compare(name.size() - range.size(), range.size(), range) == 0)
        name.erase(name.size() - range.size(), 3);
}
