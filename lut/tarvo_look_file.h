// TarvoLookFile: the camera's XML look file. One look in memory: saturation, three printer
// lights, an ASC CDL slope, offset and power (red, green, blue each) and an optional tone map
// of 16-bit values with 1 to 3 columns. Parsed from XML text or a file, written back as text
// (lines end with "\n") or to a file (lines end with CR LF).
//
// Parse and file failures come back as ErrorValue with the texts below; nothing is logged or
// thrown. A failed setXML leaves the fields read before the failure changed; when it fails on
// the tone map's attributes or ranges, rows and cols keep their earlier values, so that they
// always describe the tone map table.
#pragma once

#include "foundation/error_value.h"
#include "lut/kl_lut.h"

#include <string>

class TiXmlDocument;
class TiXmlElement;
class TiXmlNode;

class TarvoLookFile {
public:
    TarvoLookFile();
    virtual ~TarvoLookFile();

    ErrorValue parseXML(const std::string& text);
    ErrorValue readFile(const std::string& path);
    // Reads the fields from the look element of a parsed document.
    ErrorValue setXML(const TiXmlElement* look);

    std::string buildXML() const;
    std::string getXML() const { return buildXML(); }
    // Creates or replaces the file; "Error writing XML: error opening file." or "Error
    // writing XML: error writing to file." (also when flushing or closing fails).
    ErrorValue writeFile(const std::string& path) const;
    // Prints the document to standard output.
    void printXML() const;

    ErrorValue setSaturation(double saturation);
    ErrorValue setPrinterLights(double red, double green, double blue);
    // Each value divided by 81.92.
    ErrorValue setPrinterLightsScaled(double red, double green, double blue);
    ErrorValue setSlope(double red, double green, double blue);
    ErrorValue setOffset(double red, double green, double blue);
    ErrorValue setPower(double red, double green, double blue);
    // rows = lut's entries, cols = its channels, and a copy of it as the tone map.
    ErrorValue setToneMapLut(const KLlut<unsigned short>& lut);
    // values: rows x cols values, column after column. A failed resize copies nothing.
    ErrorValue setToneMapLut(const unsigned short* values, int rows, int cols);
    void setComment(const std::string& comment) { comment_ = comment; }

    double getSaturation() const { return saturation_; }
    void getPrinterLights(double& red, double& green, double& blue) const;
    // Each value multiplied by 81.92.
    void getPrinterLightsScaled(double& red, double& green, double& blue) const;
    void getSlope(double& red, double& green, double& blue) const;
    void getOffset(double& red, double& green, double& blue) const;
    void getPower(double& red, double& green, double& blue) const;
    // rows, cols and the first column's values (null without a table).
    void getToneMapLut(int& rows, int& cols, const unsigned short*& values) const;
    const KLlut<unsigned short>& getToneMapTable() const { return toneMap_; }
    const std::string& getComment() const { return comment_; }

    void clampPrinterLights(double minimum, double maximum);
    void clampSlope(double minimum, double maximum);
    void clampOffset(double minimum, double maximum);
    void clampPower(double minimum, double maximum);
    // Clamps the power values, replaces each by its reciprocal (by maximum when it is 0) and
    // clamps again.
    void clampInvertPower(double minimum, double maximum);

    // The parent's first child element with that name; otherwise the same search in each
    // child's subtree in turn, depth first.
    static const TiXmlElement* findElement(const TiXmlNode* parent, const char* name);

private:
    double saturation_ = 1.0;
    double printerLights_[3] = {0.0, 0.0, 0.0};
    double slope_[3] = {1.0, 1.0, 1.0};
    double offset_[3] = {0.0, 0.0, 0.0};
    double power_[3] = {1.0, 1.0, 1.0};
    int cols_ = 0;
    int rows_ = 0;
    KLlut<unsigned short> toneMap_{0, 0};
    std::string comment_;
};

// Parses text into doc and finds the look element: the root when it has that name, else the
// root's first child element of that name.
ErrorValue prepareXmlRoot(const std::string& text, TiXmlDocument& doc, const TiXmlElement*& element,
                          const char* name);
