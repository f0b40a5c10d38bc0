// The metadata container: the neutral, camera-independent record of one frame's metadata
// that the XMP sidecar output is built from, with the small value classes it holds and the
// status value of its library.
//
// Every container field is optional: a Field holds a value and a presence flag, and a value
// whose flag is clear means nothing, whatever it holds. Producers write a value and set the
// flag (Field::set); consumers test the flag first. Texts are owned by the container as
// strings: a copy of a container is independent of its source. Texts are stored through the
// setters (the bytes are kept as they come, no encoding is assumed). Nothing here throws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace Kmc {

class Vec2 {
public:
    Vec2() = default;
    Vec2(float x, float y) : x(x), y(y) {}
    Vec2(const Vec2&) = default;
    Vec2& operator=(const Vec2&) = default;
    virtual ~Vec2() = default;
    bool operator==(const Vec2&) const = default; // float equality: NaN differs, 0.0 == -0.0

    float x = 0.0f;
    float y = 0.0f;
};

class Vec3 {
public:
    Vec3() = default;
    Vec3(float x, float y, float z) : x(x), y(y), z(z) {}
    Vec3(const Vec3&) = default;
    Vec3& operator=(const Vec3&) = default;
    virtual ~Vec3() = default;
    bool operator==(const Vec3&) const = default;

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// A camera position; `reserved` is only copied and compared.
class Location : public Vec3 {
public:
    Location() = default;
    Location(float x, float y, float z, std::int32_t reserved = 0) : Vec3(x, y, z), reserved(reserved) {}
    bool operator==(const Location&) const = default;

    std::int32_t reserved = 0;
};

class Direction {
public:
    Direction() = default;
    Direction(float x, float y, float z) : x(x), y(y), z(z) {}
    Direction(const Direction&) = default;
    Direction& operator=(const Direction&) = default;
    virtual ~Direction() = default;
    bool operator==(const Direction&) const = default;

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// A pixel rectangle with inclusive corners: (0, 0) to (1919, 1079) is 1920 by 1080.
class Box {
public:
    Box() = default;
    Box(const Vec2& min, const Vec2& max) : min(min), max(max) {}
    Box(const Box&) = default;
    Box& operator=(const Box&) = default;
    virtual ~Box() = default;
    bool operator==(const Box&) const = default;

    Vec2 min;
    Vec2 max;
};

// CIE xy chromaticities of three primaries and a white point.
class Chromaticities {
public:
    Chromaticities() = default;
    Chromaticities(const Vec2& red, const Vec2& green, const Vec2& blue, const Vec2& white)
        : mRed(red), mGreen(green), mBlue(blue), mWhite(white) {}
    Chromaticities(const Chromaticities&) = default;
    Chromaticities& operator=(const Chromaticities&) = default;
    virtual ~Chromaticities() = default;
    bool operator==(const Chromaticities&) const = default;

    Vec2 red() const { return mRed; }
    Vec2 green() const { return mGreen; }
    Vec2 blue() const { return mBlue; }
    Vec2 white() const { return mWhite; }

    // ACES primaries AP0 with the ACES white point.
    static Chromaticities aces();
    // The camera's wide-gamut colour space, D65 white.
    static Chromaticities kwg();
    // ITU-R BT.709 primaries, D65 white.
    static Chromaticities rec709Preset();

private:
    Vec2 mRed;
    Vec2 mGreen;
    Vec2 mBlue;
    Vec2 mWhite;
};

bool equalLocation(const Location& a, const Location& b);
bool equalBox(const Box& a, const Box& b);
bool equalChromaticities(const Chromaticities& a, const Chromaticities& b);

// A frame rate; two rationals are equal when their quotients, computed in double
// precision, are (48000/2000 equals 24/1; a zero denominator never equals 0/0).
struct Rational {
    std::int32_t numerator = 0;
    std::uint32_t denominator = 0;

    friend bool operator==(const Rational& a, const Rational& b) {
        return static_cast<double>(a.numerator) / static_cast<double>(a.denominator) ==
               static_cast<double>(b.numerator) / static_cast<double>(b.denominator);
    }
};

// The frame header's 16-byte master timecode record, kept bit for bit.
struct TimecodeRecord {
    std::uint32_t bcdTime = 0;    // BCD hh:mm:ss:ff, hours in the most significant byte
    std::uint32_t frameCount = 0;
    std::uint32_t timeBase = 0;   // thousandths of a frame per second in bits 0-30; bit 31: drop frame
    std::uint32_t userBits = 0;

    friend bool operator==(const TimecodeRecord&, const TimecodeRecord&) = default;
};

// An optional container field. Two fields are equal when both are absent, or both are
// present with equal values.
template <class T>
struct Field {
    T value{};
    bool present = false;

    void set(T v) {
        value = std::move(v);
        present = true;
    }

    friend bool operator==(const Field& a, const Field& b) {
        return a.present == b.present && (!a.present || a.value == b.value);
    }
};

using Text = Field<std::string>;

// Status value of the container library: success is (false, 0, "").
class ErrorValue {
public:
    ErrorValue() = default;
    // An error with code 0 and its own copy of the message.
    explicit ErrorValue(std::string message) : isError(true), text(std::move(message)) {}
    ErrorValue(const ErrorValue&) = default;
    ErrorValue& operator=(const ErrorValue&) = default;
    ErrorValue(ErrorValue&&) noexcept = default;
    ErrorValue& operator=(ErrorValue&&) noexcept = default;
    virtual ~ErrorValue() = default;

    bool isError = false;
    std::int32_t code = 0;
    std::string text;
};

class KelmMetadataContainer {
public:
    // Every field absent and zero, except reservedInt (present, 0), screenAreaCenter
    // (present, (0, 0)) and screenAreaWidth (present, 1.0); videoCaptureRate and
    // videoFrameRate hold 1/1, focalLength, subjectDistance and lookSaturation 1.0 and
    // originalImageFlag 1 while absent.
    KelmMetadataContainer() = default;
    KelmMetadataContainer(const KelmMetadataContainer&) = default;
    KelmMetadataContainer& operator=(const KelmMetadataContainer&) = default;
    KelmMetadataContainer(KelmMetadataContainer&&) noexcept = default;
    KelmMetadataContainer& operator=(KelmMetadataContainer&&) noexcept = default;
    virtual ~KelmMetadataContainer() = default;

    // Field by field in declaration order: presence flags must agree, and present values
    // must be equal (floats by IEEE equality, so a present NaN makes containers unequal;
    // rationals by quotient; texts by content).
    bool operator==(const KelmMetadataContainer&) const = default;

    // Text setters: store a copy of `text`, mark the field present and return the stored
    // copy (valid until the field is set again). When the copy cannot be allocated the
    // field is present with an empty text.
    const char* setCameraIdentifier(std::string_view text) { return storeText(cameraIdentifier, text); }
    const char* setCameraLabel(std::string_view text) { return storeText(cameraLabel, text); }
    const char* setMake(std::string_view text) { return storeText(make, text); }
    const char* setModel(std::string_view text) { return storeText(model, text); }
    const char* setBodySerialNumber(std::string_view text) { return storeText(bodySerialNumber, text); }
    const char* setCaptureDate(std::string_view text) { return storeText(capDate, text); }
    const char* setComment(std::string_view text) { return storeText(comment, text); }
    const char* setCreator(std::string_view text) { return storeText(creator, text); }
    const char* setImageDigestMD5(std::string_view text) { return storeText(imageDigestMD5, text); }
    const char* setLensMake(std::string_view text) { return storeText(lensMake, text); }
    const char* setLensModel(std::string_view text) { return storeText(lensModel, text); }
    const char* setLensSerialNumber(std::string_view text) { return storeText(lensSerialNumber, text); }
    const char* setMetadataDigestMD5(std::string_view text) { return storeText(metadataDigestMD5, text); }
    const char* setOwner(std::string_view text) { return storeText(owner, text); }
    const char* setRecorderFirmwareVersion(std::string_view text) { return storeText(recorderFirmwareVersion, text); }
    const char* setRecorderMake(std::string_view text) { return storeText(recorderMake, text); }
    const char* setRecorderModel(std::string_view text) { return storeText(recorderModel, text); }
    const char* setRecorderSerialNumber(std::string_view text) { return storeText(recorderSerialNumber, text); }
    const char* setReelName(std::string_view text) { return storeText(reelName, text); }
    const char* setStorageSerialNumber(std::string_view text) { return storeText(storageSerialNumber, text); }
    const char* setDocumentId(std::string_view text) { return storeText(documentId, text); }
    const char* setKelmUuid(std::string_view text) { return storeText(kelmUuid, text); }
    const char* setBayerColorOrder(std::string_view text) { return storeText(bayerColorOrder, text); }
    const char* setCameraClipName(std::string_view text) { return storeText(cameraClipName, text); }
    const char* setCameraOperator(std::string_view text) { return storeText(cameraOperator, text); }
    const char* setEyeIndex(std::string_view text) { return storeText(eyeIndex, text); }
    const char* setLookCdlMode(std::string_view text) { return storeText(lookCdlMode, text); }
    const char* setCompany(std::string_view text) { return storeText(company, text); }
    const char* setDirector(std::string_view text) { return storeText(director, text); }
    const char* setCinematographer(std::string_view text) { return storeText(cinematographer, text); }
    const char* setFramelineFileName1(std::string_view text) { return storeText(framelineFileName1, text); }
    const char* setFramelineRect1AName(std::string_view text) { return storeText(framelineRect1AName, text); }
    const char* setFramelineRect1BName(std::string_view text) { return storeText(framelineRect1BName, text); }
    const char* setFramelineRect1CName(std::string_view text) { return storeText(framelineRect1CName, text); }
    const char* setFramelineFileName2(std::string_view text) { return storeText(framelineFileName2, text); }
    const char* setFramelineRect2AName(std::string_view text) { return storeText(framelineRect2AName, text); }
    const char* setFramelineRect2BName(std::string_view text) { return storeText(framelineRect2BName, text); }
    const char* setFramelineRect2CName(std::string_view text) { return storeText(framelineRect2CName, text); }
    const char* setImageOrient(std::string_view text) { return storeText(imageOrient, text); }
    const char* setWqnLagType(std::string_view text) { return storeText(wqnLagType, text); }
    const char* setLensType(std::string_view text) { return storeText(lensType, text); }
    const char* setLocation(std::string_view text) { return storeText(location, text); }
    const char* setLookFileName(std::string_view text) { return storeText(lookFileName, text); }
    const char* setLookLutMode(std::string_view text) { return storeText(lookLutMode, text); }
    const char* setLookLiveGrading(std::string_view text) { return storeText(lookLiveGrading, text); }
    const char* setMasterSlave(std::string_view text) { return storeText(masterSlave, text); }
    const char* setMulticamPartner(std::string_view text) { return storeText(multicamPartner, text); }
    const char* setNdFilterType(std::string_view text) { return storeText(ndFilterType, text); }
    const char* setNoiseReductionMode(std::string_view text) { return storeText(noiseReductionMode, text); }
    const char* setProduction(std::string_view text) { return storeText(production, text); }
    const char* setEncLagTypeRaw(std::string_view text) { return storeText(encLagTypeRaw, text); }
    const char* setSceneName(std::string_view text) { return storeText(sceneName, text); }
    const char* setSoundRollName(std::string_view text) { return storeText(soundRollName, text); }
    const char* setSmpteUuid(std::string_view text) { return storeText(smpteUuid, text); }
    const char* setSupVersion(std::string_view text) { return storeText(supVersion, text); }
    const char* setTakeName(std::string_view text) { return storeText(takeName, text); }
    const char* setColorGamma(std::string_view text) { return storeText(colorGamma, text); }
    const char* setUnitPref(std::string_view text) { return storeText(unitPref, text); }
    const char* setUserInfo1(std::string_view text) { return storeText(userInfo1, text); }
    const char* setUserInfo2(std::string_view text) { return storeText(userInfo2, text); }

    // Fields in declaration order; frame line fields: kind, name, left, top, width, height,
    // horizontal and vertical corner mark length.
    Field<std::int32_t> reservedInt{0, true}; // only copied and compared
    Field<std::int32_t> acesImageContainerFlag;
    Field<Vec2> adoptedNeutral;
    Field<float> altitude;
    Field<float> aperture;
    Text creatorTool; // camera software version; stored without a setter (Field::set)
    Text cameraIdentifier;
    Text cameraLabel;
    Text make;
    Text model;
    Field<Location> cameraPosition;
    Text bodySerialNumber;
    Field<Direction> cameraUpDirection;
    Field<Direction> cameraViewingDirection;
    Text capDate; // "2024-03-07 09:05:02"
    Field<Rational> videoCaptureRate{Rational{1, 1}}; // sensor frames per second
    Field<Chromaticities> chromaticities;
    Text comment;
    Field<float> convergenceDistance;
    Text creator;
    Field<Box> dataWindow;
    Field<Box> displayWindow;
    Field<float> exposureTime; // seconds
    Field<float> focalLength{1.0f}; // millimetres
    Field<float> subjectDistance{1.0f}; // metres; +infinity when focused at infinity
    Field<Rational> videoFrameRate{Rational{1, 1}}; // project frames per second
    Text imageDigestMD5;
    Field<std::int32_t> imageCounter;
    Field<float> rotationAngle;
    Field<float> interocularDistance;
    Field<float> isoSpeed;
    Field<float> latitude; // degrees, north positive
    Text reservedText; // only copied and compared; no setter
    Text lensMake;
    Text lensModel;
    Text lensSerialNumber;
    Field<std::int32_t> lineOrder; // 0: top to bottom; other: bottom to top
    Field<float> longitude; // degrees, east positive
    Text metadataDigestMD5;
    Field<std::int32_t> originalImageFlag{1};
    Text owner;
    Field<float> videoPixelAspectRatio;
    Text recorderFirmwareVersion;
    Text recorderMake;
    Text recorderModel;
    Text recorderSerialNumber;
    Text reelName;
    Field<Vec2> screenAreaCenter{Vec2(0.0f, 0.0f), true};
    Field<float> screenAreaWidth{1.0f, true};
    Text storageSerialNumber;
    Field<TimecodeRecord> timecode;
    Field<std::int32_t> timecodeRate; // integral frames per second
    Field<float> utcOffset; // seconds
    Text documentId;
    Text kelmUuid; // 8-4-4-4-12 hexadecimal form
    Text bayerColorOrder;
    Text cameraClipName;
    Field<std::int32_t> hardwareVersion;
    Text cameraOperator;
    Text eyeIndex;
    Text lookCdlMode;
    Field<Vec3> lookCdlSlope;
    Field<Vec3> lookCdlOffset;
    Field<Vec3> lookCdlPower;
    Field<std::uint8_t> circleTake;
    Field<std::int32_t> colorVersion;
    Text company;
    Text director;
    Text cinematographer;
    Field<float> dst; // seconds
    Text framelineFileName1;
    Field<std::int32_t> framelineRect1AType;
    Text framelineRect1AName;
    Field<std::uint16_t> framelineRect1ALeft;
    Field<std::uint16_t> framelineRect1ATop;
    Field<std::uint16_t> framelineRect1AWidth;
    Field<std::uint16_t> framelineRect1AHeight;
    Field<std::uint16_t> framelineRect1AHorLength;
    Field<std::uint16_t> framelineRect1AVerLength;
    Field<std::int32_t> framelineRect1BType;
    Text framelineRect1BName;
    Field<std::uint16_t> framelineRect1BLeft;
    Field<std::uint16_t> framelineRect1BTop;
    Field<std::uint16_t> framelineRect1BWidth;
    Field<std::uint16_t> framelineRect1BHeight;
    Field<std::uint16_t> framelineRect1BHorLength;
    Field<std::uint16_t> framelineRect1BVerLength;
    Field<std::int32_t> framelineRect1CType;
    Text framelineRect1CName;
    Field<std::uint16_t> framelineRect1CLeft;
    Field<std::uint16_t> framelineRect1CTop;
    Field<std::uint16_t> framelineRect1CWidth;
    Field<std::uint16_t> framelineRect1CHeight;
    Field<std::uint16_t> framelineRect1CHorLength;
    Field<std::uint16_t> framelineRect1CVerLength;
    Text framelineFileName2;
    Field<std::int32_t> framelineRect2AType;
    Text framelineRect2AName;
    Field<std::uint16_t> framelineRect2ALeft;
    Field<std::uint16_t> framelineRect2ATop;
    Field<std::uint16_t> framelineRect2AWidth;
    Field<std::uint16_t> framelineRect2AHeight;
    Field<std::uint16_t> framelineRect2AHorLength;
    Field<std::uint16_t> framelineRect2AVerLength;
    Field<std::int32_t> framelineRect2BType;
    Text framelineRect2BName;
    Field<std::uint16_t> framelineRect2BLeft;
    Field<std::uint16_t> framelineRect2BTop;
    Field<std::uint16_t> framelineRect2BWidth;
    Field<std::uint16_t> framelineRect2BHeight;
    Field<std::uint16_t> framelineRect2BHorLength;
    Field<std::uint16_t> framelineRect2BVerLength;
    Field<std::int32_t> framelineRect2CType;
    Text framelineRect2CName;
    Field<std::uint16_t> framelineRect2CLeft;
    Field<std::uint16_t> framelineRect2CTop;
    Field<std::uint16_t> framelineRect2CWidth;
    Field<std::uint16_t> framelineRect2CHeight;
    Field<std::uint16_t> framelineRect2CHorLength;
    Field<std::uint16_t> framelineRect2CVerLength;
    Text imageOrient;
    Field<std::uint16_t> wqnEncZoomMax;
    Field<std::uint16_t> wqnEncZoomMin;
    Field<std::uint16_t> wqnEncZoomRaw;
    Field<std::uint16_t> zvmEncZoomRaw;
    Field<std::uint16_t> wqnEncFocusMax;
    Field<std::uint16_t> wqnEncFocusMin;
    Field<std::uint16_t> wqnEncFocusRaw;
    Field<std::uint16_t> zvmEncFocusRaw;
    Field<std::uint16_t> wqnEncIrisMax;
    Field<std::uint16_t> wqnEncIrisMin;
    Field<std::uint16_t> wqnEncIrisRaw;
    Field<std::uint16_t> zvmEncIrisRaw;
    Text wqnLagType;
    Field<std::uint8_t> wqnLagValue;
    Field<float> lensLinearIris; // stops
    Text lensType;
    Text location;
    Text lookFileName;
    Text lookLutMode;
    Text lookLiveGrading;
    Field<float> matrixRFromR;
    Field<float> matrixRFromG;
    Field<float> matrixRFromB;
    Field<float> matrixGFromR;
    Field<float> matrixGFromG;
    Field<float> matrixGFromB;
    Field<float> matrixBFromR;
    Field<float> matrixBFromG;
    Field<float> matrixBFromB;
    Field<float> matrixROffset;
    Field<float> matrixGOffset;
    Field<float> matrixBOffset;
    Field<std::uint8_t> mirrorShutterOn;
    Field<std::uint16_t> zvmEncZoomMax;
    Field<std::uint16_t> zvmEncZoomMin;
    Field<std::uint16_t> zvmEncFocusMax;
    Field<std::uint16_t> zvmEncFocusMin;
    Field<std::uint16_t> zvmEncIrisMax;
    Field<std::uint16_t> zvmEncIrisMin;
    Text masterSlave;
    Text multicamPartner;
    Field<float> ndFilterDensity;
    Text ndFilterType;
    Text noiseReductionMode;
    Field<float> noiseReductionStrength;
    Field<std::uint8_t> noiseReductionApplied;
    Field<float> pan;
    Field<Vec3> lookPrintLight;
    Field<std::uint16_t> product;
    Text production;
    Text encLagTypeRaw;
    Field<std::uint8_t> encLagValueRaw;
    Field<float> roll;
    Field<float> lookSaturation{1.0f};
    Text sceneName;
    Field<float> sharpness;
    Field<float> shutterAngle; // degrees
    Text soundRollName;
    Text smpteUuid;
    Field<std::uint16_t> subProduct;
    Text supVersion;
    Text takeName;
    Text colorGamma;
    Field<float> tilt;
    Field<float> timeBase; // frames per second
    Field<std::int32_t> wbTintCc;
    Text unitPref;
    Field<std::uint8_t> diagUsrPxlMpAct;
    Text userInfo1;
    Text userInfo2;
    Field<std::uint8_t> variframe;
    Field<std::int32_t> wbKelvin;
    Field<Vec3> wbFactor;

private:
    static const char* storeText(Text& field, std::string_view text);
};

// True when the two containers agree field by field (KelmMetadataContainer::operator==).
bool metadataContainersEqual(const KelmMetadataContainer& a, const KelmMetadataContainer& b);

} // namespace Kmc
