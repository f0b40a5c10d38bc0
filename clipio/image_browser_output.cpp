/*
 * Describes a frame sequence through a SequenceName plus first and last frame numbers. Each
 * accessor checks isValid first, so a name that is not good or is empty yields empty texts and
 * zeros. plainPattern and pattern join directory, base, the marker repeated digits() times and the
 * postfix; pattern also puts first-last after the base.
 */
#include "clipio/image_browser_output.h"

namespace {

// Turns a null C string from the sequence name into an empty text, because building a std::string
// from null is undefined.
std::string textOf(const char* text) { return text ? text : ""; }

}  // namespace

bool ImageBrowserOutput::isValid() const { return m_Sequence.isGood() && !m_Sequence.isEmpty(); }

std::string ImageBrowserOutput::baseName() const { return isValid() ? textOf(m_Sequence.prefix()) : ""; }

std::string ImageBrowserOutput::postfix() const { return isValid() ? textOf(m_Sequence.postfix()) : ""; }

std::string ImageBrowserOutput::directory() const { return isValid() ? textOf(m_Sequence.directory()) : ""; }

std::string ImageBrowserOutput::markers(const std::string& marker) const {
    std::string run;
    for (int32_t i = 0; i < m_Sequence.digits(); ++i) run += marker;
    return run;
}

std::string ImageBrowserOutput::plainPattern(const std::string& marker) const {
    if (!isValid()) return "";
    return directory() + "/" + baseName() + markers(marker) + postfix();
}

std::string ImageBrowserOutput::pattern(const std::string& marker) const {
    if (!isValid()) return "";
    // Example: directory /clips, base A001_, frames 100 to 199, 4 digits, postfix .dpx and marker
    // # give /clips/A001_100-199####.dpx. The numbers are unpadded, as the pattern grammar
    // requires.
    return directory() + "/" + baseName() + std::to_string(m_First) + "-" + std::to_string(m_Last) + markers(marker) +
           postfix();
}

int32_t ImageBrowserOutput::digits() const { return isValid() ? m_Sequence.digits() : 0; }

int32_t ImageBrowserOutput::firstFrame() const { return isValid() ? m_First : 0; }

int32_t ImageBrowserOutput::lastFrame() const { return isValid() ? m_Last : 0; }

void ImageBrowserOutput::clear() {
    m_First = 0;
    m_Last = 0;
    m_Sequence.clear();
}

SequenceName& ImageBrowserOutput::setSequenceName(const SequenceName& name) {
    m_Sequence = name;
    return m_Sequence;
}

void ImageBrowserOutput::setSequenceName(const std::string& pattern, int32_t flags) {
    setSequenceNameChecked(pattern, flags);
}

ErrorValue ImageBrowserOutput::setSequenceNameChecked(const std::string& pattern, int32_t flags) {
    if (pattern.empty()) {
        m_Sequence.clear();
        // The name is cleared before the error returns, so the description is then not valid.
        return ErrorValue("Empty sequence name");
    }
    return m_Sequence.setPattern(pattern.c_str(), flags);
}
