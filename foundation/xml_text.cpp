#include "foundation/xml_text.h"

#include "platform/file_descriptor.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace foundation {

namespace {

// How the parser steps over the document's characters: byte by byte until a byte-order mark
// or an XML declaration says the document is UTF-8 (or another encoding, still byte by byte).
enum class Stepping { kUndecided, kUtf8, kBytes };

// The bytes a character takes that starts with this byte, as the parser's UTF-8 table gives
// them: 1 for ASCII, continuation bytes and what is no lead byte.
int utf8Length(unsigned char c) {
    if (c < 0xC2) return 1;
    if (c < 0xE0) return 2;
    if (c < 0xF0) return 3;
    if (c < 0xF5) return 4;
    return 1;
}

// The parser's character classes, with the C library's classes of the current locale, as the
// parser calls them.
bool isWhite(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0 || c == '\n' || c == '\r'; }
bool isNameStart(unsigned char c) { return c < 127 ? std::isalpha(c) != 0 || c == '_' : true; }
bool isNameByte(unsigned char c) {
    return c < 127 ? std::isalnum(c) != 0 || c == '_' || c == '-' || c == '.' || c == ':' : true;
}
bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The parser's markup kinds at a '<'.
enum class Markup { kDeclaration, kComment, kCData, kUnknown, kElement };

// Why the scan refused the document.
enum class Refusal { kNone, kAttributes, kDepth };

// What the scan found: the most attributes of one element, the deepest nesting, and the
// element refused (at `refused`, or null) and why.
struct XmlShape {
    std::size_t attributes = 0;
    std::size_t depth = 0;
    const char* refused = nullptr;
    Refusal refusal = Refusal::kNone;
};

// Walks a NUL-terminated document (with the padding after it) the way TinyXML 2.6 parses it,
// without building anything: the same markup, white space, names, quoting, entities and
// UTF-8 steps, stopping where the parser stops at an error. Elements are followed with a
// stack of their names instead of the parser's recursion; it never holds more than
// kMaxXmlDepth names, since the walk stops at the first element nested deeper.
class XmlScan {
public:
    XmlScan(const char* text, XmlEncoding encoding)
        : stepping_(encoding == XmlEncoding::kUtf8 ? Stepping::kUtf8 : Stepping::kUndecided) {
        run(text);
    }
    const XmlShape& shape() const { return shape_; }

private:
    bool utf8() const { return stepping_ == Stepping::kUtf8; }

    const char* skipWhite(const char* p) const {
        for (;;) {
            const auto* u = reinterpret_cast<const unsigned char*>(p);
            // In UTF-8 the parser also steps over byte-order marks (and two non-characters).
            if (utf8() && u[0] == 0xEF && ((u[1] == 0xBB && u[2] == 0xBF) || (u[1] == 0xBF && (u[2] == 0xBE || u[2] == 0xBF)))) {
                p += 3;
            } else if (*p != 0 && isWhite(*p)) {
                ++p;
            } else {
                return p;
            }
        }
    }

    static bool startsWith(const char* p, std::string_view tag) {
        for (const char c : tag)
            if (*p++ != c) return false;
        return true;
    }

    // The parser lowers a char as an int, bytes over 127 included (negative).
    static int lower(char c) { return std::tolower(static_cast<int>(c)); }

    static bool startsWithIgnoringCase(const char* p, std::string_view tag) {
        for (const char c : tag) {
            if (*p == 0 || lower(*p) != lower(c)) return false;
            ++p;
        }
        return true;
    }

    Markup markup(const char* p) const {
        if (startsWithIgnoringCase(p, "<?xml")) return Markup::kDeclaration;
        if (startsWith(p, "<!--")) return Markup::kComment;
        if (startsWith(p, "<![CDATA[")) return Markup::kCData;
        if (startsWith(p, "<!")) return Markup::kUnknown;
        if (isNameStart(static_cast<unsigned char>(p[1]))) return Markup::kElement;
        return Markup::kUnknown;
    }

    // An entity at p ('&'): past it, or null where the parser gives up. `value` (when given)
    // receives its character as the parser decodes it outside UTF-8 (the only place a value
    // is asked for: the first declaration's encoding).
    static const char* entity(const char* p, std::string* value) {
        if (p[1] == '#' && p[2] != 0) {
            const bool hex = p[2] == 'x';
            if (hex && p[3] == 0) return nullptr;
            const char* end = std::strchr(p + (hex ? 3 : 2), ';');
            if (end == nullptr) return nullptr;
            // The digits run back from the ';' to the nearest 'x' (or '#').
            unsigned long code = 0, weight = 1;
            for (const char* q = end - 1; *q != (hex ? 'x' : '#'); --q) {
                if (hex ? !isHexDigit(*q) : !(*q >= '0' && *q <= '9')) return nullptr;
                const unsigned long digit = *q <= '9' ? *q - '0' : (*q | 0x20) - 'a' + 10;
                code += weight * digit;
                weight *= hex ? 16 : 10;
            }
            if (value != nullptr) value->push_back(static_cast<char>(code));
            return end + 1;
        }
        static constexpr std::pair<std::string_view, char> kNamed[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        for (const auto& [name, c] : kNamed) {
            if (startsWith(p, name)) {
                if (value != nullptr) value->push_back(c);
                return p + name.size();
            }
        }
        if (value != nullptr) value->push_back('&');
        return p + 1;
    }

    // One character of text at p: past it (a UTF-8 step may land in the padding), or null.
    const char* character(const char* p, std::string* value) const {
        const int length = utf8() ? utf8Length(static_cast<unsigned char>(*p)) : 1;
        if (length == 1 && *p == '&') return entity(p, value);
        if (value != nullptr) value->append(p, static_cast<std::size_t>(length));
        return p + length;
    }

    // Text up to and past `end`: past it, or null when the document ends first (or right
    // after it). `trim`: the text of an element, whose white space the parser steps over
    // byte by byte.
    const char* text(const char* p, std::string_view end, bool trim, std::string* value = nullptr) const {
        if (trim) p = skipWhite(p);
        while (*p != 0 && !startsWith(p, end)) {
            if (trim && isWhite(*p)) {
                ++p;
            } else {
                p = character(p, value);
                if (p == nullptr) return nullptr;
            }
        }
        if (*p != 0) p += end.size();
        return *p != 0 ? p : nullptr;
    }

    // A name at p: past it, or null when none starts there.
    static const char* name(const char* p) {
        if (!isNameStart(static_cast<unsigned char>(*p))) return nullptr;
        while (*p != 0 && isNameByte(static_cast<unsigned char>(*p))) ++p;
        return p;
    }

    // An attribute (name = value) at p: past it, or null where the parser gives up.
    const char* attribute(const char* p, std::string* value = nullptr) const {
        p = skipWhite(p);
        if (*p == 0) return nullptr;
        p = name(p);
        if (p == nullptr || *p == 0) return nullptr;
        p = skipWhite(p);
        if (*p != '=') return nullptr;
        p = skipWhite(p + 1);
        if (*p == 0) return nullptr;
        if (*p == '\'' || *p == '"') return text(p + 1, *p == '"' ? "\"" : "'", false, value);
        for (; *p != 0 && !isWhite(*p) && *p != '/' && *p != '>'; ++p) {
            if (*p == '\'' || *p == '"') return nullptr;
            if (value != nullptr) value->push_back(*p);
        }
        return p;
    }

    // The XML declaration at p: past it, or null; `encoding` receives its encoding's value.
    const char* declaration(const char* p, std::string& encoding) const {
        p += 5;
        while (*p != 0) {
            if (*p == '>') return p + 1;
            p = skipWhite(p);
            std::string* value = nullptr;
            std::string ignored;
            if (*p != 0 && (startsWithIgnoringCase(p, "version") || startsWithIgnoringCase(p, "standalone"))) {
                value = &ignored;
            } else if (*p != 0 && startsWithIgnoringCase(p, "encoding")) {
                encoding.clear();
                value = &encoding;
            }
            if (value != nullptr) {
                p = attribute(p, value);
                if (p == nullptr) return nullptr;
            } else {
                while (*p != 0 && *p != '>' && !isWhite(*p)) ++p;
            }
        }
        return nullptr;
    }

    // Markup other than an element at p: past it, or null (or at the end) where the parser
    // stops.
    const char* other(Markup kind, const char* p, std::string& encoding) const {
        switch (kind) {
        case Markup::kDeclaration:
            return declaration(p, encoding);
        case Markup::kComment:
            for (p += 4; *p != 0 && !startsWith(p, "-->"); ++p) {
            }
            return *p != 0 ? p + 3 : p;
        case Markup::kCData:
            for (p += 9; *p != 0 && !startsWith(p, "]]>"); ++p) {
            }
            if (*p == 0) return nullptr;
            p += 3;
            return *p != 0 ? p : nullptr;
        case Markup::kUnknown:
        case Markup::kElement:
            break;
        }
        for (++p; *p != 0 && *p != '>'; ++p) {
        }
        return *p == '>' ? p + 1 : p;
    }

    // The element at p (at its '<') with everything in it: past its end, or null where the
    // parser stops (or an element of too many attributes, or nested too deep, is found).
    const char* element(const char* p) {
        std::vector<std::string_view> open;  // the elements whose content is being read
        std::string ignored;
        for (;;) {
            const char* start = p;
            shape_.depth = std::max(shape_.depth, open.size() + 1);
            // The parser would recurse into this element whatever follows its '<'.
            if (open.size() + 1 > kMaxXmlDepth) return refuse(start, Refusal::kDepth);
            p = skipWhite(p + 1);
            const char* nameEnd = name(p);
            if (nameEnd == nullptr || *nameEnd == 0) return nullptr;
            const std::string_view elementName(p, static_cast<std::size_t>(nameEnd - p));
            p = nameEnd;
            std::size_t attributes = 0;
            for (;;) {
                p = skipWhite(p);
                if (*p == 0) return nullptr;
                if (*p == '/') {
                    if (p[1] != '>') return nullptr;
                    p += 2;
                    break;
                }
                if (*p == '>') {
                    ++p;
                    open.push_back(elementName);
                    break;
                }
                p = attribute(p);
                if (p == nullptr || *p == 0) return nullptr;
                shape_.attributes = std::max(shape_.attributes, ++attributes);
                if (attributes > kMaxXmlAttributes) return refuse(start, Refusal::kAttributes);
            }
            // The content of the innermost open element, up to a child element or its end tag.
            for (;;) {
                if (open.empty()) return p;
                p = skipWhite(p);
                bool child = false;
                while (*p != 0) {
                    if (*p != '<') {
                        p = text(p, "<", true);
                        if (p == nullptr) return nullptr;
                        --p;
                    } else if (startsWith(p, "</")) {
                        break;
                    } else if (const Markup kind = markup(p); kind == Markup::kElement) {
                        child = true;
                        break;
                    } else {
                        p = other(kind, p, ignored);
                        if (p == nullptr) return nullptr;
                    }
                    p = skipWhite(p);
                }
                if (child) break;
                if (*p == 0 || !startsWith(p + 2, open.back())) return nullptr;
                p = skipWhite(p + 2 + open.back().size());
                if (*p != '>') return nullptr;
                ++p;
                open.pop_back();
            }
        }
    }

    const char* refuse(const char* element, Refusal why) {
        shape_.refused = element;
        shape_.refusal = why;
        return nullptr;
    }

    void run(const char* p) {
        const auto* u = reinterpret_cast<const unsigned char*>(p);
        if (stepping_ == Stepping::kUndecided && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF)
            stepping_ = Stepping::kUtf8;
        while (p != nullptr) {
            p = skipWhite(p);
            if (*p != '<') return;
            const Markup kind = markup(p);
            if (kind == Markup::kElement) {
                p = element(p);
                continue;
            }
            std::string encoding;
            p = other(kind, p, encoding);
            // The first declaration decides how the rest is read: UTF-8 when it names no
            // encoding or one that starts with "UTF-8" or "UTF8", in any case (the parser reads
            // the value as a C string).
            if (kind == Markup::kDeclaration && stepping_ == Stepping::kUndecided) {
                const char* named = encoding.c_str();
                stepping_ = *named == 0 || startsWithIgnoringCase(named, "UTF-8") || startsWithIgnoringCase(named, "UTF8")
                                ? Stepping::kUtf8
                                : Stepping::kBytes;
            }
        }
    }

    Stepping stepping_;
    XmlShape shape_;
};

}  // namespace

XmlText::XmlText(std::string_view text, XmlEncoding encoding) {
    bytes_.reserve(text.size() + kXmlTextPadding);
    bytes_.append(text);
    bytes_.append(kXmlTextPadding, '\0');
    const XmlShape shape = XmlScan(bytes_.data(), encoding).shape();
    attributes_ = shape.attributes;
    depth_ = shape.depth;
    if (shape.refused != nullptr) {
        refusal_ = shape.refusal == Refusal::kDepth
                       ? "Elements nested deeper than " + std::to_string(kMaxXmlDepth) + " levels"
                       : "More than " + std::to_string(kMaxXmlAttributes) + " attributes in one element";
        const std::string_view before(bytes_.data(), static_cast<std::size_t>(shape.refused - bytes_.data()));
        refusalRow_ = 1 + static_cast<int>(std::count(before.begin(), before.end(), '\n'));
        const std::size_t lineStart = before.rfind('\n');
        refusalColumn_ = 1 + static_cast<int>(lineStart == std::string_view::npos ? before.size()
                                                                                   : before.size() - lineStart - 1);
    }
}

bool XmlText::parsedToEnd(const char* stop) const {
    if (stop == nullptr) return true;
    const char* begin = bytes_.data();
    if (stop < begin || stop >= begin + bytes_.size()) return false;
    return *stop == '\0' || static_cast<std::size_t>(stop - begin) >= size();
}

std::string normalizedXmlLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out.push_back(text[i]);
        } else {
            out.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        }
    }
    return out;
}

bool readXmlFile(const std::string& path, std::size_t maxBytes, std::string& text) {
    std::string raw;
    if (platform::readRegularFile(path, maxBytes, raw) != 0) return false;
    text = normalizedXmlLineEnds(raw);
    return true;
}

}  // namespace foundation
