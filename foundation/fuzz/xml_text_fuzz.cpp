// Fuzz entry point of XmlText's scan: the input is an XML document, scanned as TinyXML will
// read it told the two ways the callers tell it (by its own detection, as UTF-8) and then
// parsed that way where the scan does not refuse it. The scan must find at least the most
// attributes of one element and the deepest nesting that the parser builds (also of what it
// builds before it stops at an error), and exactly those where the parser reads the
// document without error.
#include "foundation/xml_text.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

struct Built {
    std::size_t attributes = 0;
    std::size_t depth = 0;
};

void measure(const TiXmlNode& node, std::size_t level, Built& built) {
    for (const TiXmlNode* child = node.FirstChild(); child != nullptr; child = child->NextSibling()) {
        const TiXmlElement* element = child->ToElement();
        if (element == nullptr) continue;
        std::size_t attributes = 0;
        for (const TiXmlAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next()) ++attributes;
        built.attributes = std::max(built.attributes, attributes);
        built.depth = std::max(built.depth, level + 1);
        measure(*child, level + 1, built);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view document(reinterpret_cast<const char*>(data), size);
    for (const auto encoding : {foundation::XmlEncoding::kDetect, foundation::XmlEncoding::kUtf8}) {
        const foundation::XmlText text(document, encoding);
        if (!text.refusal().empty()) continue;
        TiXmlDocument parsed;
        parsed.Parse(text.c_str(), nullptr,
                     encoding == foundation::XmlEncoding::kUtf8 ? TIXML_ENCODING_UTF8 : TIXML_ENCODING_UNKNOWN);
        Built built;
        measure(parsed, 0, built);
        if (text.attributes() < built.attributes || text.depth() < built.depth) std::abort();
        if (!parsed.Error() && (text.attributes() != built.attributes || text.depth() != built.depth)) std::abort();
    }
    return 0;
}
