// Fuzz entry point of XmlText's scan: the input is an XML document, scanned as TinyXML will
// read it told the two ways the callers tell it (by its own detection, as UTF-8) and then
// parsed that way where the scan does not refuse it. The scan must find at least the most
// attributes of one element and the deepest nesting that the parser builds (also of what it
// builds before it stops at an error), and exactly those where the parser reads the
// document without error. A document refused for its nesting must be one the parser nests
// deeper than kMaxXmlDepth or cannot read without error (the scan may read on past where
// the parser stops): it is parsed too where it is short enough that no nesting it can hold
// exhausts the stack.
#include "foundation/xml_text.h"

#include "foundation/tests/tinyxml_shape.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// At most a third as many levels (an element takes at least "<a>"), a few hundred bytes of
// stack each.
constexpr std::size_t kMaxParsedRefusalBytes = 16384;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view document(reinterpret_cast<const char*>(data), size);
    for (const auto encoding : {foundation::XmlEncoding::kDetect, foundation::XmlEncoding::kUtf8}) {
        const foundation::XmlText text(document, encoding);
        if (!text.refusal().empty()) {
            if (text.depth() > foundation::kMaxXmlDepth && size <= kMaxParsedRefusalBytes) {
                const xml_testing::ParsedShape built = xml_testing::parsedShape(text, encoding);
                if (built.depth <= foundation::kMaxXmlDepth && !built.error) std::abort();
            }
            continue;
        }
        const xml_testing::ParsedShape built = xml_testing::parsedShape(text, encoding);
        if (text.attributes() < built.attributes || text.depth() < built.depth) std::abort();
        if (!built.error && (text.attributes() != built.attributes || text.depth() != built.depth)) std::abort();
    }
    return 0;
}
