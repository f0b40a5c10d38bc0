// What TinyXML builds of a document, for the tests and the fuzz entry that compare
// foundation::XmlText's scan with the parser: the most attributes of one element and the
// deepest element nesting, also of what the parser built before it stopped at an error.
//
//   const foundation::XmlText text(document, foundation::XmlEncoding::kUtf8);
//   const xml_testing::ParsedShape shape = xml_testing::parsedShape(text, foundation::XmlEncoding::kUtf8);
#pragma once

#include "foundation/xml_text.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstddef>

namespace xml_testing {

struct ParsedShape {
    std::size_t attributes = 0;
    std::size_t depth = 0;
    bool error = false;  // the parser stopped at an error
};

inline void measureElements(const TiXmlNode& node, std::size_t level, ParsedShape& shape) {
    for (const TiXmlNode* child = node.FirstChild(); child != nullptr; child = child->NextSibling()) {
        const TiXmlElement* element = child->ToElement();
        if (element == nullptr) continue;
        std::size_t attributes = 0;
        for (const TiXmlAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next()) ++attributes;
        shape.attributes = std::max(shape.attributes, attributes);
        shape.depth = std::max(shape.depth, level + 1);
        measureElements(*child, level + 1, shape);
    }
}

// Parses the text as the callers of XmlText do with that encoding.
inline ParsedShape parsedShape(const foundation::XmlText& text, foundation::XmlEncoding encoding) {
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr,
                   encoding == foundation::XmlEncoding::kUtf8 ? TIXML_ENCODING_UTF8 : TIXML_ENCODING_UNKNOWN);
    ParsedShape shape;
    shape.error = document.Error();
    measureElements(document, 0, shape);
    return shape;
}

}  // namespace xml_testing
