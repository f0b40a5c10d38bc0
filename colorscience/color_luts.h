// The look pipeline of the look-aware image core: the conversion between two colour spaces as
// a three-channel function, the two camera view colour spaces, and Kelm2ColorLuts, which owns
// the camera's LogQ curve, the CDL, the built-in video look or a user 3D LUT, the look's target
// colour space, the look curve and the range normalisation, and builds the function of each
// 3D LUT node on request.
//
// Node functions are views into the Kelm2ColorLuts: a later node request, parameter change or
// user LUT change alters what an earlier request returned. Nothing here locks; one thread at a
// time.
#pragma once

#include <cstdint>
#include <memory>

#include "colorscience/color_spaces.h"
#include "colorscience/lut3d.h"
#include "colorscience/lut_func.h"
#include "colorscience/shaping_curves.h"
#include "colorscience/tone_curves.h"
#include "colorscience/transfer_functions.h"
#include "colorscience/video_look.h"

namespace CameraImageCore {

// Source code values to destination code values: decode, matrix (clamped to [0, 1]), encode.
// Uses only what the last prepare took; the identity until then. The spaces are not owned.
class ColorConversionFunc : public LutFunc3D {
public:
    ColorConversionFunc(SrcColorSpaceInfo* from, ColorSpaceInfo* to) : from_(from), to_(to) {}
    void eval(double r, double g, double b, double& outR, double& outG, double& outB) const override;
    void update() override {}
    void setFrom(SrcColorSpaceInfo* from) { from_ = from; }
    void setTo(ColorSpaceInfo* to) { to_ = to; }
    void prepare(bool pure);
    bool isIdentity() const { return from_->equals(*to_); }
    const Matrix3& matrix() const { return matrix_; }

private:
    SrcColorSpaceInfo* from_;
    ColorSpaceInfo* to_;
    Matrix3 matrix_;
    LutFunc* decode_ = &identityLutFunc;
    LutFunc* encode_[3] = {&identityLutFunc, &identityLutFunc, &identityLutFunc};
};

// The luma row of both views.
extern const double kViewLumaRow[3];

// The legacy camera view: its transfer function is the normalised legacy tone map; it
// converts through Rec. 709 with the legacy-look matrix. It cannot be a conversion destination.
class TarvoLegacyView : public SrcColorSpaceInfo {
public:
    TarvoLegacyView();
    LutFunc* transferFunction(bool pure) override;
    // (Conversion of colour space 0 to `to`)·the legacy-look matrix.
    void conversionMatrix(const SrcColorSpaceInfo& to, Matrix3& out) const override;
    void lumaMatrix(Matrix3& out) const override;
    void setInputRange(double low, double high) { normCurve_.setInputRange(low, high); }

private:
    TarvoToneMapCurve toneMap_{0.5, 0.5};
    TarvoNormToneMapCurve normCurve_{&toneMap_};
};

// The log view: identity transfer functions and conversions, so log pictures pass unchanged.
class LogqView : public ColorSpaceInfo {
public:
    LogqView();
    LutFunc* transferFunction(bool pure) override;
    LutFunc* inverseTransferFunction(int channel, bool pure) override;
    void conversionMatrix(const SrcColorSpaceInfo& to, Matrix3& out) const override;
    void lumaMatrix(Matrix3& out) const override;
    static bool isLogqView(const SrcColorSpaceInfo& space) { return space.nameEquals("logq_view", 0); }
};

class Kelm2ColorLuts {
public:
    static constexpr int kLookCurveSize = 33;
    // The saturation weights of the CDL stage.
    static const double kSaturationWeights[3];

    // The colour-space table is not owned and must outlive this object.
    Kelm2ColorLuts(const LogQParameters& encoding, ColorSpaces& colorSpaces);
    Kelm2ColorLuts(const Kelm2ColorLuts&) = delete;
    Kelm2ColorLuts& operator=(const Kelm2ColorLuts&) = delete;

    bool setExposureIndex(double ei) { return logQ_.setExposureIndex(ei); }
    double setMidGray(double m) { return logQ_.setMidGray(m); }
    void setTargetColorSpace(ColorSpaceInfo& space);
    // 3001-3003 offsets, 3011-3013 slopes, 3021-3023 powers; other ids: CicSignal 4
    // "Unknown parameter".
    void setCdlParameter(int id, double value);
    void setSaturation(double s);
    void setVideoToneCurve(double blackGamma, double knee);
    // 5040, 5051, 5061-5075 to the active video look; other ids: CicSignal 4.
    void setVideoParameter(int id, double value);

    // The mesh is not copied; its owner keeps it alive until clearUserLut.
    void setUserLut(int n, const uint16_t* mesh, bool planar, int scale);
    bool hasUserLut() const { return userMesh_ != nullptr; }
    void clearUserLut();
    void getUserLutGeometry(int& scale, int& n, bool& planar) const;
    // Null without a mesh; otherwise the (tetrahedral) Lut3D, its table set again.
    Lut3D* userLut3D();

    // Nodes 10, 12, 13, 14, 15; other nodes: CicSignal 4 "Unknown 3dlut node".
    LutFunc3D* getNodeFunction(int node);
    LutFunc3D* buildChain(bool withCdl, bool toDefaultSpace, bool withTransform);
    void updateNormalization(double& gain, double& offset);
    LutFunc* refreshLookCurve();
    void inverseNormalization(double y, double& out) const { out = normalization_.evalInverse(y); }
    void inverseGreenCdl(double y, double& out) const { out = cdlGreen_.evalInverse(y); }

    LogQ& logQ() { return logQ_; }
    const Matrix3& saturationMatrix() const { return saturationMatrix_; }
    const LutFuncCdl& cdl(int channel) const { return channel == 0 ? cdlRed_ : channel == 1 ? cdlGreen_ : cdlBlue_; }
    const LutFuncCdl& normalization() const { return normalization_; }
    // The output gain and offset as a one-channel function.
    LutFuncCdl& normalizationFunction() { return normalization_; }
    // The per-channel CDL as a one-to-three function.
    LutFuncTriple& cdlFunction() { return cdlTriple_; }
    Kelm2VideoLut& videoLook() { return *videoLook_; }
    Kelm2VideoLookTransform& videoLookTransform() { return *videoLookTransform_; }
    TarvoLegacyLook& legacyLook() { return *legacyLook_; }
    const uint16_t* lookCurveTable() const { return lookCurveTable_; }
    // Plain references that own nothing (null, or logQ in this system).
    LutFunc* curve = nullptr;
    LutFunc* spareCurve = nullptr;
    LutFunc* logFunction = nullptr;

private:
    Kelm2VideoLutInterface& activeLook();
    void pushVideoPart(bool withTransform);

    LogQ logQ_;
    Matrix3 saturationMatrix_;
    LutFuncCdl cdlRed_{1, 0, 1};
    LutFuncCdl cdlGreen_{1, 0, 1};
    LutFuncCdl cdlBlue_{1, 0, 1};
    LutFuncTriple cdlTriple_{&cdlRed_, &cdlGreen_, &cdlBlue_};
    std::unique_ptr<Kelm2VideoLut> videoLook_;
    std::unique_ptr<Kelm2VideoLookTransform> videoLookTransform_;
    LutFuncCdl normalization_{1, 0, 1};
    LutAdapter normalizationAdapter_{&normalization_, &normalization_, &normalization_};
    LutAdapter cdlAdapter_;
    ColorSpaces* colorSpaces_;
    LutComposite3DSmall chain_;
    MatrixLut saturationLut_;
    SrcColorSpaceInfo* targetColorSpace_ = nullptr;
    ColorConversionFunc conversion_;
    double rangeLow_;
    double rangeHigh_ = 1.0;
    uint16_t lookCurveTable_[kLookCurveSize] = {};
    std::unique_ptr<Lut> lookCurveLut_;
    std::unique_ptr<LutComposite> lookCurve_;
    std::unique_ptr<TarvoLegacyLook> legacyLook_;
    const uint16_t* userMesh_ = nullptr;
    int32_t userMeshPoints_ = 0;
    int32_t userPlanar_ = 1;
    int32_t userScale_ = 1;
    std::unique_ptr<Lut3D> userLut_;
};

}  // namespace CameraImageCore
