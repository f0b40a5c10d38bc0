/*
 * Builds the three-channel functions of the look pipeline. ColorConversionFunc takes its matrix
 * and transfer functions from its two colour spaces when prepare runs, and eval then decodes,
 * applies the matrix, clamps and encodes. The two view classes supply the transfer functions and
 * conversion matrices of the camera views. Kelm2ColorLuts stores parameter changes in its member
 * functions and, on each node request, clears and refills its single chain_ from the CDL,
 * saturation, video look or user LUT, and conversion stages. updateNormalization and
 * refreshLookCurve sample the video part at grey inputs.
 */
#include "colorscience/color_luts.h"

#include <algorithm>

#include "colorscience/cic_signal.h"

namespace CameraImageCore {

namespace {

// Every row gets the same luma weights, so each output channel carries the luma.
void fillLumaRows(Matrix3& out) {
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) out.at(row, col) = kViewLumaRow[col];
}

}  // namespace

const double kViewLumaRow[3] = {0.212639, 0.715169, 0.072192};
// These weights are defined separately from kViewLumaRow, so changing one array leaves the other
// unchanged.
const double Kelm2ColorLuts::kSaturationWeights[3] = {0.212639, 0.715169, 0.072192};

// ---------------------------------------------------------------------------------------

void ColorConversionFunc::prepare(bool pure) {
    // Until the first prepare the matrix and the transfer functions stay identity. setFrom and
    // setTo take effect only at the next prepare.
    from_->conversionMatrix(*to_, matrix_);
    decode_ = from_->transferFunction(pure);
    for (int i = 0; i < 3; ++i) encode_[i] = to_->inverseTransferFunction(i, pure);
}

void ColorConversionFunc::eval(double r, double g, double b, double& outR, double& outG, double& outB) const {
    double m[3];
    // Clamping happens in linear light, after the matrix and before each channel's encoding.
    applyMatrix(matrix_, decode_->eval(r), decode_->eval(g), decode_->eval(b), m[0], m[1], m[2]);
    outR = encode_[0]->eval(clamp01(m[0]));
    outG = encode_[1]->eval(clamp01(m[1]));
    outB = encode_[2]->eval(clamp01(m[2]));
}

// ---------------------------------------------------------------------------------------

TarvoLegacyView::TarvoLegacyView()
    : SrcColorSpaceInfo({0.3127, 0.329}, {0.6479, 0.3146}, {0.2414, 0.7327}, {0.078, -0.1174}, "tarvo_legacy_view") {
    // The tone map's output is scaled to the range from TarvoLegacyLook::kOutputLow up to 1.
    normCurve_.setOutputRange(TarvoLegacyLook::kOutputLow, 1);
}

// The pure flag is ignored, so the same normalised curve is always returned.
LutFunc* TarvoLegacyView::transferFunction(bool) { return &normCurve_; }

void TarvoLegacyView::conversionMatrix(const SrcColorSpaceInfo& to, Matrix3& out) const {
    // Colour space 0 of the table, built for the moment.
    ColorSpaces table;
    Matrix3 toTarget;
    table.get(0)->conversionMatrix(to, toTarget);
    multiplyMatrix(toTarget, TarvoLegacyLook::kMatrix, out);
}

void TarvoLegacyView::lumaMatrix(Matrix3& out) const { fillLumaRows(out); }

// ---------------------------------------------------------------------------------------

LogqView::LogqView()
    : ColorSpaceInfo({0.3333333432674408, 0.3333333432674408}, {1, 0}, {0, 1}, {0, 0}, "logq_view") {}

LutFunc* LogqView::transferFunction(bool) { return &identityLutFunc; }

LutFunc* LogqView::inverseTransferFunction(int, bool) { return &identityLutFunc; }

void LogqView::conversionMatrix(const SrcColorSpaceInfo&, Matrix3& out) const { out = Matrix3(); }

void LogqView::lumaMatrix(Matrix3& out) const { fillLumaRows(out); }

// ---------------------------------------------------------------------------------------

Kelm2ColorLuts::Kelm2ColorLuts(const LogQParameters& encoding, ColorSpaces& colorSpaces)
    : logQ_(encoding, 0),
      videoLook_(std::make_unique<Kelm2VideoLut>(colorSpaces)),
      videoLookTransform_(std::make_unique<Kelm2VideoLookTransform>()),
      colorSpaces_(&colorSpaces),
      conversion_(colorSpaces.get(0), colorSpaces.get(0)),
      rangeLow_(encoding.encodingBlack),
      lookCurveLut_(std::make_unique<Lut>(lookCurveTable_, kLookCurveSize, 65535)),
      lookCurve_(std::make_unique<LutComposite>(&normalization_, lookCurveLut_.get())),
      legacyLook_(std::make_unique<TarvoLegacyLook>()) {}

// The conversion's destination stays colour space 0 from the constructor, so it maps the target
// space to space 0. It is not prepared here; buildChain prepares it.
void Kelm2ColorLuts::setTargetColorSpace(ColorSpaceInfo& space) {
    videoLook_->setColorSpace(space);
    targetColorSpace_ = &space;
    conversion_.setFrom(&space);
}

void Kelm2ColorLuts::setCdlParameter(int id, double value) {
    LutFuncCdl* channels[3] = {&cdlRed_, &cdlGreen_, &cdlBlue_};
    // The last digit picks the channel. Example: 3012 gives index 1, the green slope. An unknown
    // id throws before anything is changed.
    if (id >= 3001 && id <= 3003)
        channels[id - 3001]->setOffset(value);
    else if (id >= 3011 && id <= 3013)
        channels[id - 3011]->setSlope(value);
    else if (id >= 3021 && id <= 3023)
        channels[id - 3021]->setPower(value);
    else
        throw CicSignal(kCicUnknownNode, CIC_LOCATION, "Unknown parameter");
}

// The new matrix reaches saturationLut_ only when a node that includes the CDL stage is next
// built.
void Kelm2ColorLuts::setSaturation(double s) {
    ::CameraImageCore::saturationMatrix(Matrix3(), kSaturationWeights, s, saturationMatrix_);
}

Kelm2VideoLutInterface& Kelm2ColorLuts::activeLook() {
    // While a user LUT is set, parameters go to the transform, and the built-in look keeps its old
    // values.
    if (hasUserLut()) return *videoLookTransform_;
    return *videoLook_;
}

void Kelm2ColorLuts::setVideoToneCurve(double blackGamma, double knee) { activeLook().setToneMap(blackGamma, knee); }

void Kelm2ColorLuts::setVideoParameter(int id, double value) {
    // Hue knots of 5061 … 5066: red, yellow, green, cyan, blue, magenta.
    static const int kHueKnots[6] = {4, 5, 0, 1, 2, 3};
    Kelm2VideoLutInterface& look = activeLook();
    if (id == 5040)
        look.setSaturation(value);
    else if (id == 5051)
        look.setGamma(value);
    else if (id >= 5061 && id <= 5066)
        look.setHueSaturation(kHueKnots[id - 5061], value);
    else if (id >= 5067 && id <= 5069)
        look.setSlope(value, id - 5067);
    else if (id >= 5070 && id <= 5072)
        look.setChannelGamma(value, id - 5070);
    else if (id >= 5073 && id <= 5075)
        look.setPedestal(value, id - 5073);
    else
        throw CicSignal(kCicUnknownNode, CIC_LOCATION, "Unknown parameter");
}

// Nothing is validated here; the stored geometry is applied to the Lut3D at the next userLut3D
// call.
void Kelm2ColorLuts::setUserLut(int n, const uint16_t* mesh, bool planar, int scale) {
    userMeshPoints_ = n;
    userMesh_ = mesh;
    userPlanar_ = planar ? 1 : 0;
    userScale_ = scale;
}

// The planar flag and the Lut3D object are kept; hasUserLut is false from here on.
void Kelm2ColorLuts::clearUserLut() {
    userMesh_ = nullptr;
    userMeshPoints_ = 0;
    userScale_ = 1;
}

void Kelm2ColorLuts::getUserLutGeometry(int& scale, int& n, bool& planar) const {
    scale = userScale_;
    n = userMeshPoints_;
    planar = userPlanar_ != 0;
}

Lut3D* Kelm2ColorLuts::userLut3D() {
    if (!userMesh_) return nullptr;
    // The Lut3D is created once and its table is set again on every call, so a new mesh or
    // geometry takes effect at the next call.
    if (!userLut_) userLut_ = std::make_unique<Lut3D>(false);
    userLut_->setTable(userMeshPoints_, userMesh_, userPlanar_ != 0, userScale_);
    return userLut_.get();
}

void Kelm2ColorLuts::pushVideoPart(bool withTransform) {
    if (hasUserLut()) {
        chain_.push(userLut3D());
        if (withTransform && videoLookTransform_->isActive()) chain_.push(videoLookTransform_.get());
    } else {
        chain_.push(videoLook_.get());
    }
}

LutFunc3D* Kelm2ColorLuts::getNodeFunction(int node) {
    // Every node clears chain_, so an earlier returned chain changes too. Node 14 builds what
    // buildChain(true, false, true) would, and node 15 never includes the transform.
    switch (node) {
        case 10:
            chain_.clear();
            pushVideoPart(true);
            return &chain_;
        case 12:
            return buildChain(false, true, true);
        case 13:
            return buildChain(true, true, true);
        case 14:
            chain_.clear();
            cdlAdapter_.setFunctionsFrom(cdlTriple_);
            chain_.push(&cdlAdapter_);
            saturationLut_.setMatrix(saturationMatrix_);
            chain_.push(&saturationLut_);
            pushVideoPart(true);
            return &chain_;
        case 15:
            chain_.clear();
            if (hasUserLut())
                chain_.push(userLut3D());
            else
                chain_.push(videoLook_.get());
            return &chain_;
        default:
            throw CicSignal(kCicUnknownNode, CIC_LOCATION, "Unknown 3dlut node");
    }
}

LutFunc3D* Kelm2ColorLuts::buildChain(bool withCdl, bool toDefaultSpace, bool withTransform) {
    chain_.clear();
    if (withCdl) {
        cdlAdapter_.setFunctionsFrom(cdlTriple_);
        chain_.push(&cdlAdapter_);
        saturationLut_.setMatrix(saturationMatrix_);
        chain_.push(&saturationLut_);
    }
    pushVideoPart(withTransform);
    // Without a target the look is in colour space 0 already.
    if (toDefaultSpace && targetColorSpace_ && !targetColorSpace_->nameEquals(colorSpaces_->get(0)->name(), 0)) {
        // When the target is colour space 5 or 6, the legacy look is returned instead of the chain
        // that has just been filled.
        if (targetColorSpace_->nameEquals(colorSpaces_->get(5)->name(), 0) ||
            targetColorSpace_->nameEquals(colorSpaces_->get(6)->name(), 0))
            return legacyLook_.get();
        // The conversion is prepared again on every build, so a changed target space takes effect
        // here.
        conversion_.prepare(false);
        chain_.push(&conversion_);
    }
    return &chain_;
}

void Kelm2ColorLuts::updateNormalization(double& gain, double& offset) {
    // Only the user mesh is measured, never the transform, which differs from the video part that
    // chains use.
    LutFunc3D* f = hasUserLut() ? static_cast<LutFunc3D*>(userLut3D()) : videoLook_.get();
    const double white = std::min(1.0, logQ_.maxValue());
    const double black = logQ_.parameters().encodingBlack;
    legacyLook_->setInputRange(black, white);
    auto grey = [&](double v, double out[3]) { f->eval(v, v, v, out[0], out[1], out[2]); };
    double atBlack[3], atWhite[3], atLow[3], atHigh[3];
    grey(black, atBlack);
    grey(white, atWhite);
    grey(rangeLow_, atLow);
    grey(rangeHigh_, atHigh);
    const double lo = std::min({atBlack[0], atBlack[1], atBlack[2]});
    const double hi = std::max({atWhite[0], atWhite[1], atWhite[2]});
    const double loTarget = std::min({atLow[0], atLow[1], atLow[2]});
    const double hiTarget = std::max({atHigh[0], atHigh[1], atHigh[2]});
    // Maps the grey response [lo, hi] onto [loTarget, hiTarget], with identity used when hi equals
    // lo so there is no division by zero. Example: lo 0.1, hi 0.9, loTarget 0 and hiTarget 1 give
    // gain 1.25 and offset -0.125.
    if (hi == lo) {
        gain = 1;
        offset = 0;
    } else {
        gain = (hiTarget - loTarget) / (hi - lo);
        offset = loTarget - gain * lo;
    }
    normalization_.setSlope(gain);
    normalization_.setOffset(offset);
}

LutFunc* Kelm2ColorLuts::refreshLookCurve() {
    chain_.clear();
    pushVideoPart(true);
    // Inputs are i/32, so entry 32 samples 1.0 and the table has 33 entries. Only the green output
    // is kept, and this call also refills chain_.
    for (int i = 0; i < kLookCurveSize; ++i) {
        const double v = i * 0.03125;
        double r, g, b;
        chain_.eval(v, v, v, r, g, b);
        // A user mesh whose entries exceed its scale gives values above 1: held to the
        // table's range instead of an undefined conversion.
        const double code = g * 65535 + 0.5;
        // The test !(code >= 0) sends negative and NaN codes to 0.
        lookCurveTable_[i] = !(code >= 0) ? 0 : code >= 65535 ? 65535 : static_cast<uint16_t>(code);
    }
    return lookCurve_.get();
}

}  // namespace CameraImageCore
