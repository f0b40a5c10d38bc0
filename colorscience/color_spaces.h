// RGB colour spaces (three primaries and a white as CIE xy chromaticities, a name, and the
// transfer functions between display-encoded and linear values), the matrices derived from
// them, and the table of the eight display colour spaces that looks can target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "colorscience/cic_math.h"
#include "colorscience/lut_func.h"
#include "colorscience/transfer_functions.h"

namespace CameraImageCore {

struct Chromaticity {
    double x = 0;
    double y = 0;
};

// The CAT02 matrix of CIECAM02, in which conversions between different whites adapt.
extern const Matrix3 cat02Matrix;

class SrcColorSpaceInfo {
public:
    // Copies the values; a white with x ≤ 0 or y ≤ 0 raises CicSignal 3 "Illegal white
    // chromaticity". The name is not owned and may be null.
    SrcColorSpaceInfo(Chromaticity white, Chromaticity red, Chromaticity green, Chromaticity blue,
                      const char* name);
    virtual ~SrcColorSpaceInfo() = default;

    // Display-encoded to linear.
    virtual LutFunc* transferFunction(bool pure) = 0;
    // RGB of this space to RGB of `to`: the identity when equals(to) holds, else through
    // XYZ, adapting in CAT02 when the whites differ by more than 0.001 in x or y.
    virtual void conversionMatrix(const SrcColorSpaceInfo& to, Matrix3& out) const;
    // All three rows equal the Y row of rgbToXyz.
    virtual void lumaMatrix(Matrix3& out) const;
    // RGB to Y'CbCr; digits > 0 rounds every element to that many decimals (in single
    // precision, half away from zero) and then makes the first row sum to 1.
    virtual void ycbcrMatrix(double out[9], int digits) const;
    // True when either name is null, else when the names are equal texts.
    virtual bool equals(const SrcColorSpaceInfo& other) const;
    // True only when both names are non-null and different.
    virtual bool differs(const SrcColorSpaceInfo& other) const;
    // text begins with the name's characters from position pos on.
    virtual bool nameMatchesAt(const char* text, std::size_t pos) const;
    // text equals the name's characters from position pos on.
    virtual bool nameEquals(const char* text, std::size_t pos) const;

    // The matrix whose white maps to Y = 1.
    void rgbToXyz(Matrix3& out) const;
    // The area of the primaries' triangle in the xy plane.
    double gamutArea() const;
    std::size_t nameLength() const;
    Chromaticity white() const { return white_; }
    void whiteXyz(double& xOverY, double& zOverY) const;
    const char* name() const { return name_; }
    Chromaticity red() const { return red_; }
    Chromaticity green() const { return green_; }
    Chromaticity blue() const { return blue_; }

protected:
    Chromaticity white_, red_, green_, blue_;
    const char* name_;
};

class ColorSpaceInfo : public SrcColorSpaceInfo {
public:
    using SrcColorSpaceInfo::SrcColorSpaceInfo;
    // Linear to display-encoded; the channel is ignored.
    virtual LutFunc* inverseTransferFunction(int channel, bool pure) = 0;
};

class DisplayColorSpace : public ColorSpaceInfo {
public:
    enum EotfType : int32_t { kGamma = 1, kLinear = 2, kTable = 3, kPq = 4, kHlg = 5 };

    // Types 1, 2, 4, 5. Type 3 raises CicSignal 18 "Use other constructor for this EOTF
    // type"; other types CicSignal 3 "Unknown EOTF type".
    DisplayColorSpace(Chromaticity white, Chromaticity red, Chromaticity green, Chromaticity blue,
                      int32_t eotfType, double gamma, const char* name, const char* altName);
    // Type 3 with a table function (not owned); null raises CicSignal 3 "Unhandled gamma lut".
    DisplayColorSpace(Chromaticity white, Chromaticity red, Chromaticity green, Chromaticity blue,
                      LutFuncInv* tableFunction, const char* name, const char* altName);

    LutFunc* transferFunction(bool pure) override;
    LutFunc* inverseTransferFunction(int channel, bool pure) override;
    // Try the alternate name first, then the name.
    bool nameMatchesAt(const char* text, std::size_t pos) const override;
    bool nameEquals(const char* text, std::size_t pos) const override;

    // Whether this space is one of the table's PQ or HLG spaces (by name).
    bool isHdr() const;

    int32_t eotfType() const { return eotfType_; }
    double gamma() const { return gamma_; }
    const char* altName() const { return altName_; }

private:
    int32_t eotfType_;
    double gamma_;
    std::unique_ptr<InverseLutFunc> inverse_;
    std::unique_ptr<InverseLutFunc> inversePower_;
    LutFuncInv* tableFunction_ = nullptr;
    std::unique_ptr<PowerFunc> powerFunction_;
    const char* altName_;
};

// The eight display colour spaces; index 0 is the library's default.
class ColorSpaces {
public:
    static constexpr int kCount = 8;
    ColorSpaces();
    virtual ~ColorSpaces() = default;

    // The entry, or null outside 0 … 7.
    DisplayColorSpace* get(int index) const;
    // The first entry whose nameEquals(text, 0) holds, else null.
    DisplayColorSpace* findByName(const char* text) const;

private:
    std::unique_ptr<DisplayColorSpace> spaces_[kCount];
};

}  // namespace CameraImageCore
