// Text prepared for the XML parser, and a scan of it that refuses what the parser cannot take
// in bounded time or stack.
//
// The parser steps over a UTF-8 sequence by the length its lead byte states, also when the
// document ends inside the sequence, and so reads past the terminating NUL of a plain string.
// Every document goes to the parser through XmlText, whose buffer ends in enough NUL bytes
// that no such step leaves it.
//
// The parser compares each new attribute of an element with every earlier one, so an element
// of n attributes costs n * n; it recurses once per level of element nesting, and walks up
// to the document for every element it reads, so n levels cost n * n. Before a document is
// parsed, XmlText walks it as the parser will (the same markup, quoting, entities and UTF-8
// steps, up to where the parser would stop at an error) without recursing, and finds the
// most attributes of one element and the deepest nesting. A document with an element of more
// than kMaxXmlAttributes attributes, or with elements nested deeper than kMaxXmlDepth, is
// refused (refusal()) at that element, where the walk stops; every caller checks it before
// it calls the parser and words the refusal as it words a parse error. Callers with a tighter
// nesting bound compare depth() with it.
//
//   const foundation::XmlText text(document);
//   if (!text.refusal().empty()) return fail(text.refusal(), text.refusalRow());
//   xml.Parse(text.c_str());
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace foundation {

// NUL bytes after a document: a lead byte states at most 4 bytes, so a step from the last
// byte of the document lands at most 3 bytes past its end; the rest is margin.
inline constexpr std::size_t kXmlTextPadding = 8;

// Attributes of one element. The documents read here hold a handful per element (a test
// event six, a camera's static XML one); 64 bound an element's comparisons at 2,016 and a
// document's at about 13 per byte of it.
inline constexpr std::size_t kMaxXmlAttributes = 64;

// Levels of element nesting. The documents read here nest fewer than 20; the parser takes
// about 230 bytes of stack a level (in the sanitizer build too), so 256 levels stay under
// 64 KiB, a thirty-second of the smallest default thread stack (2 MiB).
inline constexpr std::size_t kMaxXmlDepth = 256;

// How the parser is told to read the document's characters: as its byte-order mark or XML
// declaration says (the parser's default), or as UTF-8.
enum class XmlEncoding { kDetect, kUtf8 };

class XmlText {
public:
    // A copy of text (which may hold any bytes) followed by kXmlTextPadding NUL bytes, and its
    // scan as the parser will read it with `encoding`.
    explicit XmlText(std::string_view text, XmlEncoding encoding = XmlEncoding::kDetect);

    // The document for the parser: NUL-terminated, and the padding after it stays readable.
    const char* c_str() const { return bytes_.data(); }
    // Bytes of the document, without the padding.
    std::size_t size() const { return bytes_.size() - kXmlTextPadding; }
    // True when a parser that stopped at stop read the whole document: stop is null or at
    // (or past, inside the padding) the first NUL byte.
    bool parsedToEnd(const char* stop) const;

    // Why the document must not go to the parser ("More than 64 attributes in one element",
    // "Elements nested deeper than 256 levels"), "" when it may; refusalRow() and
    // refusalColumn() give where the refused element starts (line and byte in it, from 1).
    const std::string& refusal() const { return refusal_; }
    int refusalRow() const { return refusalRow_; }
    int refusalColumn() const { return refusalColumn_; }
    // The most attributes of one element (more than kMaxXmlAttributes where refused for them)
    // and the deepest nesting of elements the parser recurses into (a lone root element is 1;
    // kMaxXmlDepth + 1 where refused for it), up to where the parser would stop (at an error,
    // or at the refused element).
    std::size_t attributes() const { return attributes_; }
    std::size_t depth() const { return depth_; }

private:
    std::string bytes_;
    std::string refusal_;
    int refusalRow_ = 0;
    int refusalColumn_ = 0;
    std::size_t attributes_ = 0;
    std::size_t depth_ = 0;
};

// Line ends as the parser's own file loading gives them: CR LF and a lone CR become LF.
std::string normalizedXmlLineEnds(std::string_view text);

// Reads a whole XML file (at most maxBytes) with normalized line ends into text. False when
// the file cannot be opened or read, is not a regular file, or is longer than maxBytes.
bool readXmlFile(const std::string& path, std::size_t maxBytes, std::string& text);

}  // namespace foundation
