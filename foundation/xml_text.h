// Text prepared for the XML parser. The parser steps over a UTF-8 sequence by the length its
// lead byte states, also when the document ends inside the sequence, and so reads past the
// terminating NUL of a plain string. Every document goes to the parser through XmlText,
// whose buffer ends in enough NUL bytes that no such step leaves it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace foundation {

// NUL bytes after a document: a lead byte states at most 4 bytes, so a step from the last
// byte of the document lands at most 3 bytes past its end; the rest is margin.
inline constexpr std::size_t kXmlTextPadding = 8;

class XmlText {
public:
    // A copy of text (which may hold any bytes) followed by kXmlTextPadding NUL bytes.
    explicit XmlText(std::string_view text);

    // The document for the parser: NUL-terminated, and the padding after it stays readable.
    const char* c_str() const { return bytes_.data(); }
    // Bytes of the document, without the padding.
    std::size_t size() const { return bytes_.size() - kXmlTextPadding; }
    // True when a parser that stopped at stop read the whole document: stop is null or at
    // (or past, inside the padding) the first NUL byte.
    bool parsedToEnd(const char* stop) const;

private:
    std::string bytes_;
};

// Line ends as the parser's own file loading gives them: CR LF and a lone CR become LF.
std::string normalizedXmlLineEnds(std::string_view text);

// Reads a whole XML file (at most maxBytes) with normalized line ends into text. False when
// the file cannot be opened or read, is not a regular file, or is longer than maxBytes.
bool readXmlFile(const std::string& path, std::size_t maxBytes, std::string& text);

}  // namespace foundation
