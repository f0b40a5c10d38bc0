/*
 * Builds RGB colour spaces from xy chromaticities and derives their matrices. rgbToXyz solves for
 * the primary scales that reproduce the white at Y = 1, and conversionMatrix, lumaMatrix and
 * ycbcrMatrix all start from it. DisplayColorSpace adds an EOTF type, which decides at
 * construction which owned or shared LUT functions the transfer getters hand out. Names are
 * borrowed pointers, and matching on the name or alternate name drives both equality and lookup.
 * ColorSpaces builds one space per row of a static table, and isHdr reads rows 5 and 6 of a fresh
 * table to classify a space.
 */
#include "colorscience/color_spaces.h"

#include <cmath>
#include <cstring>

#include "colorscience/cic_signal.h"

namespace CameraImageCore {

const Matrix3 cat02Matrix(0.7328, 0.4296, -0.1624, -0.7036, 1.6975, 0.0061, 0.003, 0.0136, 0.9834);

namespace {

// Gamma values are single-precision numbers widened to double, compared exactly.
constexpr double kGamma24 = static_cast<double>(2.4f);
constexpr double kGamma26 = static_cast<double>(2.6f);

// Gives the XYZ of a white at Y = 1: for D65 (0.3127, 0.329) this is about (0.9505, 1, 1.0891).
// The constructor's check for a positive white keeps the divisions by y finite.
void whiteVector(Chromaticity w, double out[3]) {
    out[0] = w.x / w.y;
    out[1] = 1.0;
    out[2] = (1 - w.x - w.y) / w.y;
}

// Only as many characters as prefix holds are compared, so text may run on past the prefix and
// still match.
bool textStartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

SrcColorSpaceInfo::SrcColorSpaceInfo(Chromaticity white, Chromaticity red, Chromaticity green,
                                     Chromaticity blue, const char* name)
    : white_(white), red_(red), green_(green), blue_(blue), name_(name) {
    // Only the white is checked; the primaries are stored as given.
    if (white.x <= 0 || white.y <= 0)
        throw CicSignal(kCicIllegalValue, CIC_LOCATION, "Illegal white chromaticity");
}

// Each column of primaries holds one primary's x, y and z = 1 − x − y. Solving primaries · s =
// white gives the per-primary scales, and scaling the columns by s makes R = G = B = 1 land on the
// white with Y = 1.
void SrcColorSpaceInfo::rgbToXyz(Matrix3& out) const {
    const Chromaticity p[3] = {red_, green_, blue_};
    Matrix3 primaries;
    for (int j = 0; j < 3; ++j) {
        primaries.at(0, j) = p[j].x;
        primaries.at(1, j) = p[j].y;
        primaries.at(2, j) = 1 - p[j].x - p[j].y;
    }
    double w[3];
    whiteVector(white_, w);
    Matrix3 inverse;
    bool ok = false;
    invertMatrix(primaries, inverse, ok);
    double s[3];
    applyMatrix(inverse, w[0], w[1], w[2], s[0], s[1], s[2]);
    Matrix3 scale;
    diagonalMatrix(s, scale);
    multiplyMatrix(primaries, scale, out);
}

void SrcColorSpaceInfo::conversionMatrix(const SrcColorSpaceInfo& to, Matrix3& out) const {
    // Goes by name only, so two spaces with equal names but different chromaticities still get the
    // identity, as does any pair where either name is null.
    if (equals(to)) {
        out = Matrix3();
        return;
    }
    Matrix3 a, toXyz, b;
    rgbToXyz(a);
    to.rgbToXyz(toXyz);
    bool ok = false;
    invertMatrix(toXyz, b, ok);
    // With a 0.001 tolerance, D65 (x 0.3127) against the DCI white (x 0.314) differs by 0.0013 and
    // is adapted, while whites closer than that in both coordinates take the plain toXyz⁻¹ · a
    // path below.
    if (std::fabs(white_.x - to.white_.x) > 0.001 || std::fabs(white_.y - to.white_.y) > 0.001) {
        double ws[3], wd[3], rs[3], rd[3];
        whiteVector(white_, ws);
        whiteVector(to.white_, wd);
        applyMatrix(cat02Matrix, ws[0], ws[1], ws[2], rs[0], rs[1], rs[2]);
        applyMatrix(cat02Matrix, wd[0], wd[1], wd[2], rd[0], rd[1], rd[2]);
        // Each CAT02 channel of the source white is scaled onto the destination white's, and t =
        // cat02⁻¹ · diag(q) · cat02 carries that scaling back into XYZ, giving out = toXyz⁻¹ · t ·
        // a.
        const double q[3] = {rd[0] / rs[0], rd[1] / rs[1], rd[2] / rs[2]};
        Matrix3 kInverse, d, t;
        invertMatrix(cat02Matrix, kInverse, ok);
        diagonalMatrix(q, d);
        multiplyMatrix(kInverse, d, t);
        multiplyMatrix(t, cat02Matrix, t);
        multiplyMatrix(b, t, out);
        multiplyMatrix(out, a, out);
        return;
    }
    multiplyMatrix(b, a, out);
}

// Multiplying by this matrix puts the luminance Y of an RGB triple into all three outputs; the Y
// row sums to 1 because rgbToXyz maps the white to Y = 1.
void SrcColorSpaceInfo::lumaMatrix(Matrix3& out) const {
    Matrix3 m;
    rgbToXyz(m);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out.at(i, j) = m.at(1, j);
}

void SrcColorSpaceInfo::ycbcrMatrix(double out[9], int digits) const {
    Matrix3 m;
    rgbToXyz(m);
    // kr, kg and kb are the luminance weights of R, G and B. The rows that follow are Y, Cb (0.5
    // on blue) and Cr (0.5 on red), and each chroma row sums to zero because kr + kg + kb = 1.
    const double kr = m.at(1, 0), kg = m.at(1, 1), kb = m.at(1, 2);
    const double values[9] = {kr,
                              kg,
                              kb,
                              -kr / (2 * (1 - kb)),
                              -kg / (2 * (1 - kb)),
                              0.5,
                              0.5,
                              -kg / (2 * (1 - kr)),
                              -kb / (2 * (1 - kr))};
    for (int i = 0; i < 9; ++i) out[i] = values[i];
    if (digits <= 0) return;
    // With digits 4, d = 10000, so 0.212639 becomes 2126.39, rounds to 2126 and comes back as
    // 0.2126.
    const double d = std::pow(10.0, digits);
    for (int i = 0; i < 9; ++i)
        out[i] = static_cast<double>(roundHalfAway(static_cast<float>(out[i] * d))) / d;
    // Rounding can break the Y row's sum. If it gave 0.2126, 0.7151 and 0.0722 (sum 0.9999), green
    // absorbs the difference and becomes 0.7152. The chroma rows are left as rounded.
    out[1] = 1 - (out[0] + out[1] + out[2]) + out[1];
}

bool SrcColorSpaceInfo::equals(const SrcColorSpaceInfo& other) const {
    if (!name_ || !other.name_) return true;
    return std::strcmp(name_, other.name_) == 0;
}

bool SrcColorSpaceInfo::differs(const SrcColorSpaceInfo& other) const {
    return name_ && other.name_ && std::strcmp(name_, other.name_) != 0;
}

// pos compares against the name with its first pos characters dropped. A null name, a null text or
// a pos past the name's end gives false.
bool SrcColorSpaceInfo::nameMatchesAt(const char* text, std::size_t pos) const {
    if (!name_ || !text || pos > std::strlen(name_)) return false;
    return textStartsWith(text, name_ + pos);
}

bool SrcColorSpaceInfo::nameEquals(const char* text, std::size_t pos) const {
    if (!name_ || !text || pos > std::strlen(name_)) return false;
    return std::strcmp(text, name_ + pos) == 0;
}

// Takes half the absolute cross product of two edge vectors of the triangle. For the k709
// primaries this is |0.34·0.27 − 0.49·(−0.27)| / 2 = 0.11205.
double SrcColorSpaceInfo::gamutArea() const {
    return std::fabs((red_.x - green_.x) * (red_.y - blue_.y) - (red_.x - blue_.x) * (red_.y - green_.y)) / 2;
}

std::size_t SrcColorSpaceInfo::nameLength() const { return name_ ? std::strlen(name_) : 0; }

// Returns the same values as the first and third elements of whiteVector, for callers outside this
// file.
void SrcColorSpaceInfo::whiteXyz(double& xOverY, double& zOverY) const {
    xOverY = white_.x / white_.y;
    zOverY = (1 - white_.x - white_.y) / white_.y;
}

DisplayColorSpace::DisplayColorSpace(Chromaticity white, Chromaticity red, Chromaticity green,
                                     Chromaticity blue, int32_t eotfType, double gamma,
                                     const char* name, const char* altName)
    : ColorSpaceInfo(white, red, green, blue, name), eotfType_(eotfType), gamma_(gamma),
      altName_(altName) {
    // For a gamma EOTF, powerFunction_ owns the pure curve and inversePower_ always inverts it.
    // inverse_ instead inverts the shared pfwlGamma24 or pfwlGamma26 table when the gamma exactly
    // equals the float-widened 2.4 or 2.6. A double literal 2.4 is not equal to that value, so it
    // takes the power path.
    switch (eotfType) {
    case kGamma:
        powerFunction_ = std::make_unique<PowerFunc>(gamma);
        inversePower_ = std::make_unique<InverseLutFunc>(powerFunction_.get());
        if (gamma == kGamma24)
            inverse_ = std::make_unique<InverseLutFunc>(&pfwlGamma24);
        else if (gamma == kGamma26)
            inverse_ = std::make_unique<InverseLutFunc>(&pfwlGamma26);
        else
            inverse_ = std::make_unique<InverseLutFunc>(powerFunction_.get());
        break;
    // Linear, PQ and HLG leave powerFunction_ and inversePower_ null; the two getters reach those
    // members only for the gamma type.
    case kLinear:
        inverse_ = std::make_unique<InverseLutFunc>(&identityLutFuncInv);
        break;
    case kTable:
        throw CicSignal(kCicIllegalCall, CIC_LOCATION, "Use other constructor for this EOTF type");
    // PQ and HLG share pfwlHdr: transferFunction returns it and inverse_ inverts it, so the two
    // types are not told apart here.
    case kPq:
    case kHlg:
        inverse_ = std::make_unique<InverseLutFunc>(&pfwlHdr);
        break;
    default:
        throw CicSignal(kCicIllegalValue, CIC_LOCATION, "Unknown EOTF type");
    }
}

DisplayColorSpace::DisplayColorSpace(Chromaticity white, Chromaticity red, Chromaticity green,
                                     Chromaticity blue, LutFuncInv* tableFunction, const char* name,
                                     const char* altName)
    : ColorSpaceInfo(white, red, green, blue, name), eotfType_(kTable), gamma_(0),
      tableFunction_(tableFunction), altName_(altName) {
    // The table function is borrowed and must outlive this space. inverse_ inverts it whether or
    // not pure is requested.
    if (!tableFunction) throw CicSignal(kCicIllegalValue, CIC_LOCATION, "Unhandled gamma lut");
    inverse_ = std::make_unique<InverseLutFunc>(tableFunction);
}

// With pure set, the exact power curve is returned. Otherwise gamma 2.4 and 2.6 return the shared
// pfwlGamma tables, matching the constructor's choice for inverse_. The returned pointer belongs
// to this space or to a shared object, not to the caller.
LutFunc* DisplayColorSpace::transferFunction(bool pure) {
    switch (eotfType_) {
    case kGamma:
        if (!pure && gamma_ == kGamma24) return &pfwlGamma24;
        if (!pure && gamma_ == kGamma26) return &pfwlGamma26;
        return powerFunction_.get();
    case kLinear:
        return &identityLutFunc;
    case kTable:
        return tableFunction_;
    case kPq:
    case kHlg:
        return &pfwlHdr;
    default:
        throw CicSignal(kCicIllegalValue, CIC_LOCATION, "Unknown EOTF type");
    }
}

// Only a gamma space tells pure from non-pure; every other type returns inverse_ whatever pure is.
LutFunc* DisplayColorSpace::inverseTransferFunction(int, bool pure) {
    if (pure && eotfType_ == kGamma) return inversePower_.get();
    return inverse_.get();
}

// pos is checked against the alternate name's own length; when pos is too long for it, the plain
// name is still tried.
bool DisplayColorSpace::nameMatchesAt(const char* text, std::size_t pos) const {
    if (altName_ && text && pos <= std::strlen(altName_) && textStartsWith(text, altName_ + pos))
        return true;
    return SrcColorSpaceInfo::nameMatchesAt(text, pos);
}

bool DisplayColorSpace::nameEquals(const char* text, std::size_t pos) const {
    if (altName_ && text && pos <= std::strlen(altName_) && std::strcmp(text, altName_ + pos) == 0)
        return true;
    return SrcColorSpaceInfo::nameEquals(text, pos);
}

// Each call builds a temporary table of all eight spaces. Rows 5 and 6 hold the PQ and HLG spaces,
// which have no alternate names. A PQ or HLG space whose name matches neither row gives false.
bool DisplayColorSpace::isHdr() const {
    ColorSpaces table;
    return nameEquals(table.get(5)->name(), 0) || nameEquals(table.get(6)->name(), 0);
}

namespace {

// One row per table entry; eotfType holds DisplayColorSpace::EotfType values as plain integers.
struct ColorSpaceRow {
    const char* name;
    const char* altName;
    Chromaticity white, red, green, blue;
    int32_t eotfType;
    double gamma;
};

constexpr Chromaticity kD65{0.3127, 0.329};
constexpr Chromaticity kD60{0.32168, 0.33767};
constexpr Chromaticity kDci{0.314, 0.351};
constexpr Chromaticity k709[3] = {{0.64, 0.33}, {0.3, 0.6}, {0.15, 0.06}};
constexpr Chromaticity k2020[3] = {{0.708, 0.292}, {0.17, 0.797}, {0.131, 0.046}};
constexpr Chromaticity kP3[3] = {{0.68, 0.32}, {0.265, 0.69}, {0.15, 0.06}};
constexpr Chromaticity kAces[3] = {{0.713, 0.293}, {0.165, 0.83}, {0.128, 0.044}};

// Row order fixes the indices that get and isHdr rely on: 0–1 gamma 2.4, 2–4 gamma 2.6 with
// alternate names, 5 PQ, 6 HLG, 7 linear. Gamma is 0 where the EOTF does not use it.
const ColorSpaceRow kColorSpaceRows[ColorSpaces::kCount] = {
    {"com.apple.proapps.colorspace.rec1886", nullptr, kD65, k709[0], k709[1], k709[2], 1, kGamma24},
    {"com.apple.proapps.colorspace.rec2020.d65.gamma24", nullptr, kD65, k2020[0], k2020[1], k2020[2], 1,
     kGamma24},
    {"com.apple.proapps.colorspace.p3.dci.gamma26", "com.apple.proapps.colorspace.dci.p3.gamma26", kDci,
     kP3[0], kP3[1], kP3[2], 1, kGamma26},
    {"com.apple.proapps.colorspace.p3.d65.gamma26", "com.apple.proapps.colorspace.dci.d65.gamma26", kD65,
     kP3[0], kP3[1], kP3[2], 1, kGamma26},
    {"com.apple.proapps.colorspace.p3.d60.gamma26", "com.apple.proapps.colorspace.dci.d60.gamma26", kD60,
     kP3[0], kP3[1], kP3[2], 1, kGamma26},
    {"com.apple.proapps.colorspace.rec2100.d65.pq", nullptr, kD65, k2020[0], k2020[1], k2020[2], 4, 0},
    {"com.apple.proapps.colorspace.rec2100.d65.hlg", nullptr, kD65, k2020[0], k2020[1], k2020[2], 5, 0},
    {"com.apple.proapps.colorspace.aces.acesproxy", nullptr, kD60, kAces[0], kAces[1], kAces[2], 2, 0},
};

}  // namespace

// Each ColorSpaces owns its own eight spaces, so pointers from get and findByName live only as
// long as this object. The names point at static literals.
ColorSpaces::ColorSpaces() {
    for (int i = 0; i < kCount; ++i) {
        const ColorSpaceRow& r = kColorSpaceRows[i];
        spaces_[i] = std::make_unique<DisplayColorSpace>(r.white, r.red, r.green, r.blue, r.eotfType,
                                                         r.gamma, r.name, r.altName);
    }
}

DisplayColorSpace* ColorSpaces::get(int index) const {
    if (index < 0 || index >= kCount) return nullptr;
    return spaces_[index].get();
}

// Scans in index order with alternate names included; a null text matches nothing, and the result
// is null.
DisplayColorSpace* ColorSpaces::findByName(const char* text) const {
    for (const auto& space : spaces_)
        if (space->nameEquals(text, 0)) return space.get();
    return nullptr;
}

}  // namespace CameraImageCore
