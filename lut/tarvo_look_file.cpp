/*
 * Reads and writes the camera look file as XML through tinyxml. setXML takes the tone map,
 * saturation, printer lights and slope/offset/power from child elements of the look element, and
 * buildXML writes every field back in printf fixed notation. Numbers are read with an
 * istringstream from an element's concatenated text nodes, so comments inside an element are
 * skipped but a child element makes it unreadable. writeFile converts buildXML's "\n" to CR LF,
 * and printXML parses the built text again to print it. Setters store values as given; the clamp
 * methods bound each triple in place.
 */
#include "lut/tarvo_look_file.h"

#include "foundation/xml_text.h"
#include "lut/lut_limits.h"
#include "lut/xml_document.h"

#include <tinyxml.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// printf's "%6f".
void appendFixed(std::string& out, double v) {
    // The largest finite double prints with 309 digits before the point, plus sign, point and six
    // decimals, so it fits in 400 bytes; the append still caps at sizeof buf - 1.
    char buf[400];
    const int n = std::snprintf(buf, sizeof buf, "%6f", v);
    // A negative snprintf result appends nothing.
    if (n > 0) out.append(buf, static_cast<std::size_t>(n) < sizeof buf ? static_cast<std::size_t>(n) : sizeof buf - 1);
}

void appendTriple(std::string& out, const double (&v)[3]) {
    appendFixed(out, v[0]);
    out += ' ';
    appendFixed(out, v[1]);
    out += ' ';
    appendFixed(out, v[2]);
}

void appendInt(std::string& out, long v) {
    char buf[24];
    // A long needs at most 20 characters with its sign, so to_chars into 24 bytes always succeeds.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// Each text node is appended after a space, so "1.0<!--x-->2.0" gives " 1.0 2.0" and still reads
// as two numbers. Any node that is neither text nor a comment, such as a child element, makes the
// element unreadable.
bool collectText(const TiXmlElement* element, std::string& text) {
    for (const TiXmlNode* child = element->FirstChild(); child; child = child->NextSibling()) {
        if (child->Type() == TiXmlNode::TINYXML_COMMENT) continue;
        if (child->Type() != TiXmlNode::TINYXML_TEXT) return false;
        text += ' ';
        text += child->Value();
    }
    return true;
}

// Every result other than TIXML_WRONG_TYPE, including TIXML_NO_ATTRIBUTE, is reported as a missing
// attribute.
const char* attributeReason(int result) {
    return result == TIXML_WRONG_TYPE ? "value is not an integer" : "attribute is missing";
}

// Looks only at the root and its direct children, unlike the recursive findElement.
const TiXmlElement* findLookElement(const TiXmlElement* root, const char* name) {
    if (std::strcmp(root->Value(), name) == 0) return root;
    return root->FirstChildElement(name);
}

// Reads `count` doubles from an element's collected text into out, in order; each value is
// stored as soon as it was read.
struct ValueMessages {
    std::string atEnd;  // before value k, the stream is at its end
    // Passed as an argument to "%s", so a '%' in it prints as it is; atEnd is itself the format,
    // with k as its argument.
    const char* invalid;
};

// The end check runs before each read, so it reports the index of the first value that is absent.
// For example, " 1.0 2.0" with count 3 sets eof while reading 2.0, giving atEnd with k = 2. With a
// trailing space, " 1.0 2.0 ", eof is not set, the third read fails and the invalid message is
// returned. In both cases out[0] and out[1] are already stored.
ErrorValue readDoubles(const std::string& text, double* out, int count, const ValueMessages& messages) {
    std::istringstream in(text);
    for (int k = 0; k < count; ++k) {
        if (in.eof()) {
            ErrorValue e;
            e.setMessage(formatString(messages.atEnd.c_str(), k));
            return e;
        }
        // Reached only when the stream has a failure flag without eof.
        if (!in.good()) return ErrorValue("failed to read stream");
        double v = 0;
        in >> v;
        if (in.fail()) return ErrorValue("%s", messages.invalid);
        out[k] = v;
    }
    return {};
}

ErrorValue readElementDoubles(const TiXmlElement* element, double* out, int count, const ValueMessages& messages) {
    std::string text;
    if (!collectText(element, text)) return ErrorValue("TarvoLookFile::setXML: Could not parse look data");
    return readDoubles(text, out, count, messages);
}

}  // namespace

TarvoLookFile::TarvoLookFile() = default;
TarvoLookFile::~TarvoLookFile() = default;

ErrorValue prepareXmlRoot(const std::string& text, TiXmlDocument& doc, const TiXmlElement*& element,
                          const char* name) {
    element = nullptr;
    const foundation::XmlText xml(text);
    // The text must pass foundation::XmlText before tinyxml parses it; a refusal reports XmlText's
    // own row and column.
    if (!xml.refusal().empty())
        return ErrorValue("Malformed XML in prepareXmlRoot: %s At line %d, col %d", xml.refusal().c_str(),
                          xml.refusalRow(), xml.refusalColumn());
    doc.Parse(xml.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
    if (doc.Error())
        return ErrorValue("Malformed XML in prepareXmlRoot: %s At line %d, col %d", doc.ErrorDesc(), doc.ErrorRow(),
                          doc.ErrorCol());
    const TiXmlElement* root = doc.RootElement();
    if (root == nullptr) return ErrorValue("Malformed XML: No root element found");
    element = findLookElement(root, name);
    if (element == nullptr) return ErrorValue("Malformed XML: No <%s> element found", name);
    return {};
}

ErrorValue TarvoLookFile::parseXML(const std::string& text) {
    TiXmlDocument doc;
    const TiXmlElement* look = nullptr;
    ErrorValue e = prepareXmlRoot(text, doc, look, "kdicam");
    if (e.isError) return e;
    return setXML(look);
}

// Unlike parseXML, the file is loaded by loadXmlDocument without the XmlText step, and any load
// failure gives one message naming the path.
ErrorValue TarvoLookFile::readFile(const std::string& path) {
    TiXmlDocument doc;
    if (!loadXmlDocument(path, doc)) return ErrorValue("Error reading XML file: %s", path.c_str());
    const TiXmlElement* root = doc.RootElement();
    if (root == nullptr) return ErrorValue("Malformed XML: No root element found");
    const TiXmlElement* look = findLookElement(root, "kdicam");
    if (look == nullptr) return ErrorValue("Malformed XML: No <kdicam> element found");
    return setXML(look);
}

// The tone map is handled first, then saturation, printer lights and the SOP node, and the first
// failure returns at once. A missing element leaves its fields unchanged.
ErrorValue TarvoLookFile::setXML(const TiXmlElement* look) {
    if (look == nullptr) return ErrorValue("Malformed XML: No <kdicam> element found");
    const TiXmlElement* saturation = look->FirstChildElement("Saturation");
    const TiXmlElement* printerLight = look->FirstChildElement("PrinterLight");
    const TiXmlElement* toneMap = look->FirstChildElement("ToneMapLut");
    const TiXmlElement* sop = look->FirstChildElement("SOPNode");

    if (toneMap != nullptr) {
        // rows and cols change only once every check has passed, so that they keep describing
        // the table.
        int rows = 0;
        int cols = 0;
        int r = toneMap->QueryIntAttribute("rows", &rows);
        if (r != TIXML_SUCCESS)
            return ErrorValue("Could not read attribute rows of ToneMapLut element in Look XML: %s.",
                              attributeReason(r));
        r = toneMap->QueryIntAttribute("cols", &cols);
        if (r != TIXML_SUCCESS)
            return ErrorValue("Could not read attribute cols of ToneMapLut element in Look XML: %s.",
                              attributeReason(r));
        std::string text;
        if (!collectText(toneMap, text)) return ErrorValue("TarvoLookFile::setXML: Could not parse look data");
        // The ranges are checked only after both attributes and the text have been read, so any
        // failure up to here returns before rows_ and cols_ change.
        if (cols < 1 || cols > lut_limits::kMaxToneMapCols)
            return ErrorValue("Value %d of attribut col of ToneMapLut element is out of range (1,2,3)", cols);
        if (rows < 0 || rows > lut_limits::kMaxToneMapRows)
            return ErrorValue("Value %d of attribut rows of ToneMapLut element is out of range", rows);
        rows_ = rows;
        cols_ = cols;
        // A short or malformed value list leaves the table as the reader leaves it.
        if (!toneMap_.resize(static_cast<unsigned>(cols), static_cast<unsigned>(rows)).isError)
            toneMap_.readFromString(text, false, false);
    }

    if (saturation != nullptr) {
        ErrorValue e = readElementDoubles(
            saturation, &saturation_, 1,
            {"unexpected end of stream while trying to read value for saturation", "invalid value for saturation"});
        if (e.isError) return e;
    }

    if (printerLight != nullptr) {
        std::string text;
        if (!collectText(printerLight, text)) return ErrorValue("TarvoLookFile::setXML: Could not parse look data");
        // The element's own text is appended to the message, so it is the message's format string
        // and needs escaping.
        std::string atEnd = "unexpected end of stream while trying to read value for printer lights in loop index %d. "
                            "Text: '";
        // The text is data, not part of the format.
        for (char ch : text) {
            if (ch == '%') atEnd += '%';
            atEnd += ch;
        }
        atEnd += "'";
        ErrorValue e = readDoubles(text, printerLights_, 3, {atEnd, "invalid value for printer lights"});
        if (e.isError) return e;
    }

    if (sop != nullptr) {
        // Maps each SOP child name to its message label and target array; a missing child is
        // skipped and keeps its three values.
        const struct {
            const char* element;
            const char* label;
            double* values;
        } parts[] = {{"Slope", "slope", slope_}, {"Offset", "offset", offset_}, {"Power", "power", power_}};
        for (const auto& part : parts) {
            const TiXmlElement* element = sop->FirstChildElement(part.element);
            if (element == nullptr) continue;
            const std::string atEnd = std::string("unexpected end of stream while trying to read value for ") + part.label;
            const std::string invalid = std::string("invalid value for ") + part.label;
            // invalid outlives the call, so its c_str() stays valid while readDoubles may use it.
            ErrorValue e = readElementDoubles(element, part.values, 3, {atEnd, invalid.c_str()});
            if (e.isError) return e;
        }
    }
    return {};
}

std::string TarvoLookFile::buildXML() const {
    std::string out;
    // 512 bytes cover the fixed parts, plus about 8 bytes for each tone-map row.
    out.reserve(512 + std::size_t(rows_ > 0 ? rows_ : 0) * 8);
    out += "<!-- KELM Digital Camera Look File -->\n";
    out += "<!-- This XML format is used to import color settings into the camera(\"look file\")-->\n";
    if (!comment_.empty()) out += "<!-- " + comment_ + " -->\n";
    out += "<kdicam version=\"1.0\" camera=\"tarvo\">\n";
    out += "\t<Saturation>\n\t\t";
    appendFixed(out, saturation_);
    out += "\n\t</Saturation>\n";
    out += "\t<PrinterLight>\n\t\t";
    appendTriple(out, printerLights_);
    out += "\n\t</PrinterLight>\n";
    out += "\t<SOPNode>\n";
    out += "\t\t<Slope>";
    appendTriple(out, slope_);
    out += "</Slope>\n";
    out += "\t\t<Offset>";
    appendTriple(out, offset_);
    out += "</Offset>\n";
    out += "\t\t<Power>";
    appendTriple(out, power_);
    out += "</Power>\n";
    out += "\t</SOPNode>\n";
    // Never read beyond the table, whatever rows and cols say.
    if (rows_ > 0 && cols_ > 0 && !toneMap_.isEmpty() && unsigned(rows_) <= toneMap_.entries() &&
        unsigned(cols_) <= toneMap_.channels()) {
        out += "\t<ToneMapLut rows=\"";
        appendInt(out, rows_);
        out += "\" cols=\"";
        appendInt(out, cols_);
        out += "\">\n";
        // Each output row i lists column c's i-th value, so the table is written row by row
        // although it is stored column by column.
        for (int i = 0; i < rows_; ++i) {
            out += '\t';
            for (int c = 0; c < cols_; ++c) {
                if (c > 0) out += ' ';
                appendInt(out, toneMap_.rows()[c][i]);
            }
            out += '\n';
        }
        out += "\t</ToneMapLut>\n";
    }
    out += "</kdicam>\n";
    return out;
}

ErrorValue TarvoLookFile::writeFile(const std::string& path) const {
    // Binary mode stops the stream from translating line ends, so the CR LF written below reaches
    // the file unchanged.
    std::ofstream file(path, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!file) return ErrorValue("Error writing XML: error opening file.");
    const std::string text = buildXML();
    std::string crlf;
    // Reserves room for one extra CR per eight characters; a longer result only grows the string.
    crlf.reserve(text.size() + text.size() / 8);
    for (char ch : text) {
        if (ch == '\n') crlf += '\r';
        crlf += ch;
    }
    file.write(crlf.data(), static_cast<std::streamsize>(crlf.size()));
    file.flush();
    if (file) file.close();
    // A failed write, flush or close leaves the stream in a failed state, so this single check
    // reports all three.
    if (!file) return ErrorValue("Error writing XML: error writing to file.");
    return {};
}

void TarvoLookFile::printXML() const {
    const std::string text = buildXML();
    TiXmlDocument doc;
    // The built text is parsed again so tinyxml can print it; on a parse error the message and the
    // raw text are printed instead.
    doc.Parse(foundation::XmlText(text).c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
    if (doc.Error()) {
        ErrorValue e("Malformed XML in printXML: %s At line %d, col %d", doc.ErrorDesc(), doc.ErrorRow(),
                     doc.ErrorCol());
        std::printf("Error displaying XML: %s\n%s\n", e.message.c_str(), text.c_str());
        return;
    }
    doc.Print();
}

ErrorValue TarvoLookFile::setSaturation(double saturation) {
    saturation_ = saturation;
    return {};
}

ErrorValue TarvoLookFile::setPrinterLights(double red, double green, double blue) {
    printerLights_[0] = red;
    printerLights_[1] = green;
    printerLights_[2] = blue;
    return {};
}

ErrorValue TarvoLookFile::setPrinterLightsScaled(double red, double green, double blue) {
    return setPrinterLights(red / 81.92, green / 81.92, blue / 81.92);
}

ErrorValue TarvoLookFile::setSlope(double red, double green, double blue) {
    slope_[0] = red;
    slope_[1] = green;
    slope_[2] = blue;
    return {};
}

ErrorValue TarvoLookFile::setOffset(double red, double green, double blue) {
    offset_[0] = red;
    offset_[1] = green;
    offset_[2] = blue;
    return {};
}

ErrorValue TarvoLookFile::setPower(double red, double green, double blue) {
    power_[0] = red;
    power_[1] = green;
    power_[2] = blue;
    return {};
}

ErrorValue TarvoLookFile::setToneMapLut(const KLlut<unsigned short>& lut) {
    rows_ = static_cast<int>(lut.entries());
    cols_ = static_cast<int>(lut.channels());
    return toneMap_.copyAndResize(lut);
}

ErrorValue TarvoLookFile::setToneMapLut(const unsigned short* values, int rows, int cols) {
    // Resized as cols channels of rows entries; on failure both counts become 0 and nothing is
    // copied.
    ErrorValue e = toneMap_.resize(static_cast<unsigned>(cols), static_cast<unsigned>(rows));
    if (e.isError) {
        rows_ = 0;
        cols_ = 0;
        return e;
    }
    // An empty table returns success before rows_ and cols_ are set and without reading values.
    if (toneMap_.isEmpty()) return {};
    if (values == nullptr) return ErrorValue("TarvoLookFile::setToneMapLut: no values given");
    rows_ = rows;
    cols_ = cols;
    // The count is multiplied in size_t; for example, 65535 rows x 3 cols copies 196605 values.
    std::copy_n(values, std::size_t(rows) * std::size_t(cols), toneMap_.rows()[0]);
    return {};
}

void TarvoLookFile::getPrinterLights(double& red, double& green, double& blue) const {
    red = printerLights_[0];
    green = printerLights_[1];
    blue = printerLights_[2];
}

void TarvoLookFile::getPrinterLightsScaled(double& red, double& green, double& blue) const {
    red = printerLights_[0] * 81.92;
    green = printerLights_[1] * 81.92;
    blue = printerLights_[2] * 81.92;
}

void TarvoLookFile::getSlope(double& red, double& green, double& blue) const {
    red = slope_[0];
    green = slope_[1];
    blue = slope_[2];
}

void TarvoLookFile::getOffset(double& red, double& green, double& blue) const {
    red = offset_[0];
    green = offset_[1];
    blue = offset_[2];
}

void TarvoLookFile::getPower(double& red, double& green, double& blue) const {
    red = power_[0];
    green = power_[1];
    blue = power_[2];
}

void TarvoLookFile::getToneMapLut(int& rows, int& cols, const unsigned short*& values) const {
    rows = rows_;
    cols = cols_;
    values = toneMap_.row(0);
}

namespace {
// NaN fails both comparisons and stays NaN.
void clampThree(double (&v)[3], double minimum, double maximum) {
    for (double& x : v) {
        if (x < minimum)
            x = minimum;
        else if (x > maximum)
            x = maximum;
    }
}
}  // namespace

void TarvoLookFile::clampPrinterLights(double minimum, double maximum) { clampThree(printerLights_, minimum, maximum); }
void TarvoLookFile::clampSlope(double minimum, double maximum) { clampThree(slope_, minimum, maximum); }
void TarvoLookFile::clampOffset(double minimum, double maximum) { clampThree(offset_, minimum, maximum); }
void TarvoLookFile::clampPower(double minimum, double maximum) { clampThree(power_, minimum, maximum); }

// For example, with minimum 0 and maximum 4, power {0, 8, 0.2} is clamped to {0, 4, 0.2}, inverted
// to {4, 0.25, 5} (the 0 becomes maximum), then clamped to {4, 0.25, 4}. The zero case arises only
// when minimum is at most 0.
void TarvoLookFile::clampInvertPower(double minimum, double maximum) {
    clampThree(power_, minimum, maximum);
    for (double& x : power_) x = (x == 0.0) ? maximum : 1.0 / x;
    clampThree(power_, minimum, maximum);
}

// Recursion goes as deep as the elements are nested.
const TiXmlElement* TarvoLookFile::findElement(const TiXmlNode* parent, const char* name) {
    if (parent == nullptr) return nullptr;
    if (const TiXmlElement* direct = parent->FirstChildElement(name)) return direct;
    for (const TiXmlNode* child = parent->FirstChild(); child; child = child->NextSibling())
        if (const TiXmlElement* found = findElement(child, name)) return found;
    return nullptr;
}
