/*
 * Reads the file with lut_limits::kMaxLutFileBytes as its bound, returns false when
 * foundation::XmlText refuses the text, and otherwise reports whether the parser found an error.
 */
#include "lut/xml_document.h"

#include "foundation/xml_text.h"
#include "lut/lut_limits.h"

bool loadXmlDocument(const std::string& path, TiXmlDocument& doc) {
    std::string text;
    if (!foundation::readXmlFile(path, static_cast<std::size_t>(lut_limits::kMaxLutFileBytes), text)) return false;
    const foundation::XmlText xml(text);
    if (!xml.refusal().empty()) return false;
    doc.Parse(xml.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
    return !doc.Error();
}
