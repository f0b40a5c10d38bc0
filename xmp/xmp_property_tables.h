// The XMP properties that map one container field each, as tables: one list per
// namespace group, each row naming the property, its namespace, its codec (value form and
// conversions) and its container field. From every row are made:
//   kXmpRow<Name>            the row itself (writes the field when present, copies it back)
//   xmpSet<Name>(meta, v)    writes the property from a value of the codec's form
//   xmpHas<Name>(meta)       whether the packet holds the property
//   xmpDecode<Name>(meta, out)  reads it; an error value "Decodable value for ##name not
//                            found in XMP metadata" when absent or not decodable
//   xmpCopy<Name>(meta, c)   nothing when absent; else decodes and stores into the field and
//                            sets its presence flag, or throws std::runtime_error "could not
//                            copy field ##name from XMP Metadata" leaving the field as it was
// Toolkit failures (a number text the toolkit rejects) pass through as xmp::XmpError.
#pragma once

#include "foundation/metadata_container.h"
#include "xmp/xmp_namespaces.h"
#include "xmp/xmp_toolkit.h"
#include "xmp/xmp_values.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Kmc {

// Returned by each xmpDecode<Name> accessor when the codec's read fails, whether the property is
// absent or present but not decodable.
inline constexpr const char* kXmpNotDecodable = "Decodable value for ##name not found in XMP metadata";
// Thrown by xmpCopyRow, and so by each row copy and xmpCopy<Name> accessor. The packet reader
// catches it and appends its text to its own error message.
inline constexpr const char* kXmpCopyFailed = "could not copy field ##name from XMP Metadata";

// Whole numbers of a double that fit a 32-bit signed integer; nullopt for NaN, infinities
// and values out of range (values taken from frame headers can be any of these).
std::optional<int32_t> xmpTruncToInt32(double value);
// Rounded to nearest, halves away from zero.
std::optional<int32_t> xmpRoundToInt32(double value);

// Codecs. Each has:
//   Value / write(meta, ns, name, value)       the form the set accessor takes
//   writeField(meta, ns, name, fieldValue)      what the packet writer writes for a present
//                                              field (conversions; may skip a value that
//                                              does not fit)
//   Decoded / read(meta, ns, name, out) -> bool  false: absent or not decodable
//   store(field, decoded) -> bool               false: the decoded value cannot fill the field
namespace xmpcodec {

// Text passes both ways unchanged, and a successful read always stores, since no conversion can
// fail.
struct Text {
    using Value = std::string;
    using Decoded = std::string;
    static void write(xmp::Meta& m, const std::string& ns, const char* name, const Value& v) {
        m.setProperty(ns, name, v);
    }
    static void writeField(xmp::Meta& m, const std::string& ns, const char* name, const std::string& v) {
        write(m, ns, name, v);
    }
    static bool read(const xmp::Meta& m, const std::string& ns, const char* name, Decoded& out) {
        return xmpGetText(m, ns, name, out);
    }
    // Takes v by reference so the decoded string is moved rather than copied into the field;
    // xmpCopyRow does not use its local afterwards.
    static bool store(Kmc::Text& f, Decoded& v) {
        f.set(std::move(v));
        return true;
    }
};

// A 32-bit signed integer property, and the base of the narrower integer and flag codecs, which
// reuse its write and read.
struct Int {
    using Value = int32_t;
    using Decoded = int32_t;
    static void write(xmp::Meta& m, const std::string& ns, const char* name, Value v) {
        m.setPropertyInt(ns, name, v);
    }
    // Any integral field is cast to int32_t before writing; a uint16_t field of 65535 writes 65535
    // because the value fits.
    template <class T>
    static void writeField(xmp::Meta& m, const std::string& ns, const char* name, T v) {
        write(m, ns, name, static_cast<int32_t>(v));
    }
    static bool read(const xmp::Meta& m, const std::string& ns, const char* name, Decoded& out) {
        return m.getPropertyInt(ns, name, out);
    }
    // Takes only int32_t fields; narrower fields go through UnsignedInt or IntBool.
    static bool store(Field<int32_t>& f, Decoded v) {
        f.set(v);
        return true;
    }
};

// Unsigned fields narrower than 32 bits: written 0..max, read back as the low bits.
template <class T>
struct UnsignedInt : Int {
    // Example for uint16_t: a read of 70000 stores 70000 - 65536 = 4464, and -1 becomes 4294967295
    // and stores 65535. The store never fails.
    static bool store(Field<T>& f, Decoded v) {
        f.set(static_cast<T>(static_cast<uint32_t>(v)));
        return true;
    }
};
using UInt16 = UnsignedInt<uint16_t>;
using UInt8 = UnsignedInt<uint8_t>;

// A flag as the integer 1 or 0; any non-zero integer reads as true.
struct IntBool : Int {
    // Any non-zero byte writes 1, so a stored 2 comes back as 1.
    static void writeField(xmp::Meta& m, const std::string& ns, const char* name, uint8_t v) {
        write(m, ns, name, v != 0 ? 1 : 0);
    }
    static bool store(Field<uint8_t>& f, Decoded v) {
        f.set(v != 0 ? 1 : 0);
        return true;
    }
};

// The toolkit's boolean ("True"/"False"); stored as 1 or 0 in an integer field.
struct Bool {
    using Value = bool;
    using Decoded = bool;
    static void write(xmp::Meta& m, const std::string& ns, const char* name, Value v) {
        m.setPropertyBool(ns, name, v);
    }
    // Field values are compared with 0 before writing, so any non-zero value writes true.
    template <class T>
    static void writeField(xmp::Meta& m, const std::string& ns, const char* name, T v) {
        write(m, ns, name, v != 0);
    }
    static bool read(const xmp::Meta& m, const std::string& ns, const char* name, Decoded& out) {
        return m.getPropertyBool(ns, name, out);
    }
    template <class T>
    static bool store(Field<T>& f, Decoded v) {
        f.set(static_cast<T>(v ? 1 : 0));
        return true;
    }
};

// A float written as a real ("%f") and narrowed back.
struct Real {
    using Value = float;
    using Decoded = float;
    static void write(xmp::Meta& m, const std::string& ns, const char* name, Value v) {
        m.setPropertyFloat(ns, name, v);
    }
    static void writeField(xmp::Meta& m, const std::string& ns, const char* name, float v) {
        write(m, ns, name, v);
    }
    static bool read(const xmp::Meta& m, const std::string& ns, const char* name, Decoded& out) {
        // The toolkit gives a double, which is narrowed to the field's float only after a
        // successful read; out stays untouched when the read fails.
        double d = 0;
        if (!m.getPropertyFloat(ns, name, d)) return false;
        out = static_cast<float>(d);
        return true;
    }
    static bool store(Field<float>& f, Decoded v) {
        f.set(v);
        return true;
    }
};

// A real whose written value is the quotient of the float's rational approximation.
struct RealViaRational : Real {
    // The packet carries, as a real rather than as n/d, the same float a FloatAsRational row would
    // store after reading its rational back.
    static void writeField(xmp::Meta& m, const std::string& ns, const char* name, float v) {
        write(m, ns, name, rationalToFloat(floatToRational(v)));
    }
};

// A rational field written and read as "n/d".
struct Rational {
    using Value = Kmc::Rational;
    using Decoded = Kmc::Rational;
    static void write(xmp::Meta& m, const std::string& ns, const char* name, const Value& v) {
        xmpSetRational(m, ns, name, v);
    }
    static void writeField(xmp::Meta& m, const std::string& ns, const char* name, const Value& v) {
        write(m, ns, name, v);
    }
    static bool read(const xmp::Meta& m, const std::string& ns, const char* name, Decoded& out) {
        return xmpGetRational(m, ns, name, out);
    }
    // The rational is stored as read, with no reduction or denominator check here.
    static bool store(Field<Kmc::Rational>& f, const Decoded& v) {
        f.set(v);
        return true;
    }
};

// A float field carried as a rational: written through its rational approximation, read
// back as numerator divided by denominator.
struct FloatAsRational : Rational {
    // The rational written is floatToRational's approximation of the field, not the float itself.
    static void writeField(xmp::Meta& m, const std::string& ns, const char* name, float v) {
        write(m, ns, name, floatToRational(v));
    }
    static bool store(Field<float>& f, const Decoded& v) {
        // The field receives rationalToFloat of what was read, so a value written by writeField
        // reads back as rationalToFloat(floatToRational(v)).
        f.set(rationalToFloat(v));
        return true;
    }
};

// Seconds as microseconds over 1000000; skipped when the count does not fit.
struct MicrosecondRational : FloatAsRational {
    // Example: 0.02 s rounds to 20000 and is written as 20000/1000000. 3000 s needs 3000000000
    // microseconds, beyond the int32 range, so nothing is written. Reading uses FloatAsRational's
    // store and divides back to seconds.
    static void writeField(xmp::Meta& m, const std::string& ns, const char* name, float v) {
        if (auto micro = xmpRoundToInt32(static_cast<double>(v) * 1000000.0))
            write(m, ns, name, Kmc::Rational{*micro, 1000000u});
    }
};

// The rational approximation of the float taken through single precision once more.
struct TwiceApproximatedRational : FloatAsRational {
    // The inner round trip yields the float RealViaRational would write, which is then
    // approximated again. Reading back uses FloatAsRational's store unchanged.
    static void writeField(xmp::Meta& m, const std::string& ns, const char* name, float v) {
        write(m, ns, name, floatToRational(rationalToFloat(floatToRational(v))));
    }
};

// A float field written as the nearest integer (skipped when it does not fit).
struct RoundedInt : Int {
    // Example: an ISO of 799.6 writes 800 and 100.5 writes 101; NaN or a value beyond the int32
    // range writes nothing.
    static void writeField(xmp::Meta& m, const std::string& ns, const char* name, float v) {
        if (auto i = xmpRoundToInt32(v)) write(m, ns, name, *i);
    }
    static bool store(Field<float>& f, Decoded v) {
        // The integer read is widened back to float, so a fractional stored value does not survive
        // a round trip.
        f.set(static_cast<float>(v));
        return true;
    }
};

// Serves the two window rows as a field codec and the screen-area value row, whose box the writer
// computes and the reader decodes itself.
struct Box {
    using Value = Kmc::Box;
    using Decoded = Kmc::Box;
    static void write(xmp::Meta& m, const std::string& ns, const char* name, const Value& v) {
        xmpSetBox(m, ns, name, v);
    }
    static void writeField(xmp::Meta& m, const std::string& ns, const char* name, const Value& v) {
        write(m, ns, name, v);
    }
    static bool read(const xmp::Meta& m, const std::string& ns, const char* name, Decoded& out) {
        return xmpGetBox(m, ns, name, out);
    }
    static bool store(Field<Kmc::Box>& f, const Decoded& v) {
        f.set(v);
        return true;
    }
};

// Shared by the up-direction and viewing-direction rows; Value and Decoded are the same type, so a
// decoded value is stored unchanged.
struct Direction {
    using Value = Kmc::Direction;
    using Decoded = Kmc::Direction;
    static void write(xmp::Meta& m, const std::string& ns, const char* name, const Value& v) {
        xmpSetDirection(m, ns, name, v);
    }
    static void writeField(xmp::Meta& m, const std::string& ns, const char* name, const Value& v) {
        write(m, ns, name, v);
    }
    static bool read(const xmp::Meta& m, const std::string& ns, const char* name, Decoded& out) {
        return xmpGetDirection(m, ns, name, out);
    }
    static bool store(Field<Kmc::Direction>& f, const Decoded& v) {
        f.set(v);
        return true;
    }
};

// A camera position; its further member is set to 0 when read back.
struct Location {
    using Value = Kmc::Location;
    using Decoded = Kmc::Location;
    static void write(xmp::Meta& m, const std::string& ns, const char* name, const Value& v) {
        xmpSetLocation(m, ns, name, v);
    }
    static void writeField(xmp::Meta& m, const std::string& ns, const char* name, const Value& v) {
        write(m, ns, name, v);
    }
    static bool read(const xmp::Meta& m, const std::string& ns, const char* name, Decoded& out) {
        return xmpGetLocation(m, ns, name, out);
    }
    static bool store(Field<Kmc::Location>& f, const Decoded& v) {
        // The three decoded members go into a newly built Location, so whatever the container held
        // in its further member is replaced, not merged.
        f.set(Kmc::Location(v.x, v.y, v.z, 0));
        return true;
    }
};

// An ordered array of rationals (no container field of its own).
struct RationalArray {
    using Value = std::vector<Kmc::Rational>;
    using Decoded = std::vector<Kmc::Rational>;
    // Has no writeField or store, so it serves only the value rows, which use write and read. A
    // field row with this codec would not compile, because xmpWriteRow and xmpCopyRow need both.
    static void write(xmp::Meta& m, const std::string& ns, const char* name, const Value& v) {
        xmpAppendRationalArray(m, ns, name, v);
    }
    static bool read(const xmp::Meta& m, const std::string& ns, const char* name, Decoded& out) {
        return xmpGetRationalArray(m, ns, name, out);
    }
};

// A Vec2 as an ordered array of two rationals; further items are ignored, fewer do not copy.
struct Vec2Rationals : RationalArray {
    // rationalsFromVec2 supplies the rationals that are appended in order.
    static void writeField(xmp::Meta& m, const std::string& ns, const char* name, const Vec2& v) {
        write(m, ns, name, rationalsFromVec2(v));
    }
    // A failed vec2FromRationals returns false, which xmpCopyRow turns into the copy-failed throw
    // with the field untouched.
    static bool store(Field<Vec2>& f, const Decoded& v) {
        Vec2 out;
        if (!vec2FromRationals(v, out)) return false;
        f.set(out);
        return true;
    }
};

// A Vec3 as an ordered array of three reals; further items are ignored, fewer do not copy.
struct Vec3Floats {
    using Value = Vec3;
    using Decoded = std::vector<float>;
    // Value is a Vec3 but Decoded is the raw float list, so xmpDecode<Name> for these rows yields
    // the list and only store builds the Vec3.
    static void write(xmp::Meta& m, const std::string& ns, const char* name, const Value& v) {
        xmpAppendFloatArray(m, ns, name, floatsFromVec3(v));
    }
    static void writeField(xmp::Meta& m, const std::string& ns, const char* name, const Value& v) {
        write(m, ns, name, v);
    }
    static bool read(const xmp::Meta& m, const std::string& ns, const char* name, Decoded& out) {
        return xmpGetFloatArray(m, ns, name, out);
    }
    static bool store(Field<Vec3>& f, const Decoded& v) {
        Vec3 out;
        // A failed vec3FromFloats returns false, which makes the copy throw with the field
        // unchanged.
        if (!vec3FromFloats(v, out)) return false;
        f.set(out);
        return true;
    }
};

}  // namespace xmpcodec

// One table row: the property and the two walks over it.
struct XmpPropertyRow {
    // Holds the address of the namespace string rather than a copy, so a row can be a constexpr
    // constant; the string must outlive every row.
    const std::string* ns;
    // The property name inside that namespace, a string literal from the table.
    const char* name;
    // Writes the property when the row's field is present.
    void (*write)(xmp::Meta& meta, const XmpPropertyRow& row, const KelmMetadataContainer& container);
    // The copy accessor of the row.
    void (*copy)(const xmp::Meta& meta, const XmpPropertyRow& row, KelmMetadataContainer& container);
};

// Shared by each xmpDecode<Name> accessor and by xmpCopyRow. On failure, out holds whatever the
// codec's read left in it.
template <class Codec>
ErrorValue xmpDecodeValue(const xmp::Meta& meta, const std::string& ns, const char* name,
                          typename Codec::Decoded& out) {
    if (!Codec::read(meta, ns, name, out)) return ErrorValue(kXmpNotDecodable);
    return ErrorValue();
}

// Member is a pointer to the container field fixed at compile time, so each row gets its own
// instantiation. Only present fields are written, through the conversions of the codec's
// writeField.
template <class Codec, auto Member>
void xmpWriteRow(xmp::Meta& meta, const XmpPropertyRow& row, const KelmMetadataContainer& container) {
    const auto& field = container.*Member;
    if (field.present) Codec::writeField(meta, *row.ns, row.name, field.value);
}

// An absent property returns with the field untouched, while an undecodable one throws before the
// field is reached.
template <class Codec, auto Member>
void xmpCopyRow(const xmp::Meta& meta, const XmpPropertyRow& row, KelmMetadataContainer& container) {
    if (!meta.doesPropertyExist(*row.ns, row.name)) return;
    // Value-initialised, so the decoded value starts from zero or empty rather than indeterminate.
    typename Codec::Decoded value{};
    if (xmpDecodeValue<Codec>(meta, *row.ns, row.name, value).isError) throw std::runtime_error(kXmpCopyFailed);
    // A store that fails leaves the field as it was.
    if (!Codec::store(container.*Member, value)) throw std::runtime_error(kXmpCopyFailed);
}

// Standard and ACES namespaces, and the mapper's adopted neutral.
#define KMC_XMP_STANDARD_ROWS(X)                                                                 \
    X(DataWindow, kXmpNsAces, "dataWindow", Box, dataWindow)                                     \
    X(DisplayWindow, kXmpNsAces, "displayWindow", Box, displayWindow)                            \
    X(VideoPixelAspectRatio, kXmpNsDynamicMedia, "videoPixelAspectRatio", FloatAsRational,       \
      videoPixelAspectRatio)                                                                     \
    X(AdoptedNeutral, kXmpNsKxp, "AdoptedNeutral", Vec2Rationals, adoptedNeutral)                \
    X(Aperture, kXmpNsAces, "aperture", RealViaRational, aperture)                               \
    X(Comment, kXmpNsDynamicMedia, "comment", Text, comment)                                     \
    X(ExposureTime, kXmpNsExif, "ExposureTime", MicrosecondRational, exposureTime)               \
    X(SubjectDistance, kXmpNsExif, "SubjectDistance", TwiceApproximatedRational, subjectDistance) \
    X(VideoFrameRate, kXmpNsDynamicMedia, "videoFrameRate", Rational, videoFrameRate)            \
    X(ISOSpeed, kXmpNsExifEx, "ISOSpeed", RoundedInt, isoSpeed)                                  \
    X(CreatorTool, kXmpNsXmp, "CreatorTool", Text, creatorTool)                                  \
    X(CameraIdentifier, kXmpNsAces, "cameraIdentifier", Text, cameraIdentifier)                  \
    X(CameraLabel, kXmpNsDynamicMedia, "cameraLabel", Text, cameraLabel)                         \
    X(Make, kXmpNsTiff, "Make", Text, make)                                                      \
    X(Model, kXmpNsTiff, "Model", Text, model)                                                   \
    X(CameraPosition, kXmpNsAces, "cameraPosition", Location, cameraPosition)                    \
    X(BodySerialNumber, kXmpNsExifEx, "BodySerialNumber", Text, bodySerialNumber)                \
    X(CameraUpDirection, kXmpNsAces, "cameraUpDirection", Direction, cameraUpDirection)          \
    X(CameraViewingDirection, kXmpNsAces, "cameraViewingDirection", Direction,                   \
      cameraViewingDirection)                                                                    \
    X(VideoCaptureRate, kXmpNsDynamicMedia, "videoCaptureRate", Rational, videoCaptureRate)      \
    X(ConvergenceDistance, kXmpNsAces, "convergenceDistance", Real, convergenceDistance)         \
    X(FocalLength, kXmpNsExif, "FocalLength", FloatAsRational, focalLength)                      \
    X(ImageDigestMD5, kXmpNsAces, "imageDigestMD5", Text, imageDigestMD5)                        \
    X(ImageCounter, kXmpNsAces, "imageCounter", Int, imageCounter)                               \
    X(RotationAngle, kXmpNsDynamicMedia, "rotationAngle", Real, rotationAngle)                   \
    X(InterocularDistance, kXmpNsAces, "interocularDistance", Real, interocularDistance)         \
    X(LensMake, kXmpNsExifEx, "LensMake", Text, lensMake)                                        \
    X(LensModel, kXmpNsExifEx, "LensModel", Text, lensModel)                                     \
    X(LensSerialNumber, kXmpNsExifEx, "LensSerialNumber", Text, lensSerialNumber)                \
    X(MetadataDigestMD5, kXmpNsAces, "metadataDigestMD5", Text, metadataDigestMD5)               \
    X(OriginalImageFlag, kXmpNsAces, "originalImageFlag", Bool, originalImageFlag)               \
    X(RecorderFirmwareVersion, kXmpNsAces, "recorderFirmwareVersion", Text, recorderFirmwareVersion) \
    X(RecorderMake, kXmpNsAces, "recorderMake", Text, recorderMake)                              \
    X(RecorderModel, kXmpNsAces, "recorderModel", Text, recorderModel)                           \
    X(RecorderSerialNumber, kXmpNsAces, "recorderSerialNumber", Text, recorderSerialNumber)      \
    X(ReelName, kXmpNsAces, "reelName", Text, reelName)                                          \
    X(StorageSerialNumber, kXmpNsDynamicMedia, "storageSerialNumber", Text, storageSerialNumber) \
    X(DocumentID, kXmpNsMediaManagement, "DocumentID", Text, documentId)

// Interim clip-info namespace, in writing order.
#define KMC_XMP_INTERIM_ROWS(X)                                                       \
    X(InterimLocation, kXmpNsAcesInterim, "location", Text, location)                 \
    X(CameraClipName, kXmpNsAcesInterim, "cameraClipName", Text, cameraClipName)      \
    X(CircleTake, kXmpNsAcesInterim, "circleTake", IntBool, circleTake)               \
    X(Company, kXmpNsAcesInterim, "company", Text, company)                           \
    X(Director, kXmpNsAcesInterim, "director", Text, director)                        \
    X(Cinematographer, kXmpNsAcesInterim, "cinematographer", Text, cinematographer)   \
    X(Production, kXmpNsAcesInterim, "production", Text, production)                  \
    X(SceneName, kXmpNsAcesInterim, "sceneName", Text, sceneName)                     \
    X(ShutterAngle, kXmpNsAcesInterim, "shutterAngle", Real, shutterAngle)            \
    X(TakeName, kXmpNsAcesInterim, "takeName", Text, takeName)                        \
    X(WbKelvin, kXmpNsAcesInterim, "wbKelvin", Int, wbKelvin)

// Camera-metadata namespace, in writing order.
#define KMC_XMP_CAMERA_ROWS(X)                                                        \
    X(CameraOperator, kXmpNsKxp, "CameraOperator", Text, cameraOperator)              \
    X(KelmUuid, kXmpNsKxp, "KelmUuid", Text, kelmUuid)                                \
    X(BayerColorOrder, kXmpNsKxp, "BayerColorOrder", Text, bayerColorOrder)           \
    X(HardwareVersion, kXmpNsKxp, "HardwareVersion", Int, hardwareVersion)            \
    X(LookCdlMode, kXmpNsKxp, "LookCdlMode", Text, lookCdlMode)                       \
    X(LookCdlSlope, kXmpNsKxp, "LookCdlSlope", Vec3Floats, lookCdlSlope)              \
    X(LookCdlOffset, kXmpNsKxp, "LookCdlOffset", Vec3Floats, lookCdlOffset)           \
    X(LookCdlPower, kXmpNsKxp, "LookCdlPower", Vec3Floats, lookCdlPower)              \
    X(EyeIndex, kXmpNsKxp, "EyeIndex", Text, eyeIndex)                                \
    X(ColorVersion, kXmpNsKxp, "ColorVersion", Int, colorVersion)                     \
    X(Dst, kXmpNsKxp, "Dst", Real, dst)                                               \
    X(ImageOrient, kXmpNsKxp, "ImageOrient", Text, imageOrient)                       \
    X(UnitPref, kXmpNsKxp, "UnitPref", Text, unitPref)                                \
    X(WqnEncZoomMax, kXmpNsKxp, "WqnEncZoomMax", UInt16, wqnEncZoomMax)               \
    X(WqnEncZoomMin, kXmpNsKxp, "WqnEncZoomMin", UInt16, wqnEncZoomMin)               \
    X(WqnEncZoomRaw, kXmpNsKxp, "WqnEncZoomRaw", UInt16, wqnEncZoomRaw)               \
    X(ZvmEncZoomRaw, kXmpNsKxp, "ZvmEncZoomRaw", UInt16, zvmEncZoomRaw)               \
    X(WqnEncFocusMax, kXmpNsKxp, "WqnEncFocusMax", UInt16, wqnEncFocusMax)            \
    X(WqnEncFocusMin, kXmpNsKxp, "WqnEncFocusMin", UInt16, wqnEncFocusMin)            \
    X(WqnEncFocusRaw, kXmpNsKxp, "WqnEncFocusRaw", UInt16, wqnEncFocusRaw)            \
    X(ZvmEncFocusRaw, kXmpNsKxp, "ZvmEncFocusRaw", UInt16, zvmEncFocusRaw)            \
    X(WqnEncIrisMax, kXmpNsKxp, "WqnEncIrisMax", UInt16, wqnEncIrisMax)               \
    X(WqnEncIrisMin, kXmpNsKxp, "WqnEncIrisMin", UInt16, wqnEncIrisMin)               \
    X(WqnEncIrisRaw, kXmpNsKxp, "WqnEncIrisRaw", UInt16, wqnEncIrisRaw)               \
    X(ZvmEncIrisRaw, kXmpNsKxp, "ZvmEncIrisRaw", UInt16, zvmEncIrisRaw)               \
    X(WqnLagType, kXmpNsKxp, "WqnLagType", Text, wqnLagType)                          \
    X(WqnLagValue, kXmpNsKxp, "WqnLagValue", UInt8, wqnLagValue)                      \
    X(LensLinearIris, kXmpNsKxp, "LensLinearIris", Real, lensLinearIris)              \
    X(LensType, kXmpNsKxp, "lensType", Text, lensType)                                \
    X(LookFileName, kXmpNsKxp, "LookFileName", Text, lookFileName)                    \
    X(LookLiveGrading, kXmpNsKxp, "LookLiveGrading", Text, lookLiveGrading)           \
    X(LookLutMode, kXmpNsKxp, "LookLutMode", Text, lookLutMode)                       \
    X(MatrixRFromR, kXmpNsKxp, "MatrixRFromR", Real, matrixRFromR)                    \
    X(MatrixRFromG, kXmpNsKxp, "MatrixRFromG", Real, matrixRFromG)                    \
    X(MatrixRFromB, kXmpNsKxp, "MatrixRFromB", Real, matrixRFromB)                    \
    X(MatrixGFromR, kXmpNsKxp, "MatrixGFromR", Real, matrixGFromR)                    \
    X(MatrixGFromG, kXmpNsKxp, "MatrixGFromG", Real, matrixGFromG)                    \
    X(MatrixGFromB, kXmpNsKxp, "MatrixGFromB", Real, matrixGFromB)                    \
    X(MatrixBFromR, kXmpNsKxp, "MatrixBFromR", Real, matrixBFromR)                    \
    X(MatrixBFromG, kXmpNsKxp, "MatrixBFromG", Real, matrixBFromG)                    \
    X(MatrixBFromB, kXmpNsKxp, "MatrixBFromB", Real, matrixBFromB)                    \
    X(MatrixROffset, kXmpNsKxp, "MatrixROffset", Real, matrixROffset)                 \
    X(MatrixGOffset, kXmpNsKxp, "MatrixGOffset", Real, matrixGOffset)                 \
    X(MatrixBOffset, kXmpNsKxp, "MatrixBOffset", Real, matrixBOffset)                 \
    X(MirrorShutterOn, kXmpNsKxp, "MirrorShutterOn", IntBool, mirrorShutterOn)        \
    X(ZvmEncFocusMax, kXmpNsKxp, "ZvmEncFocusMax", UInt16, zvmEncFocusMax)            \
    X(ZvmEncZoomMin, kXmpNsKxp, "ZvmEncZoomMin", UInt16, zvmEncZoomMin)               \
    X(ZvmEncZoomMax, kXmpNsKxp, "ZvmEncZoomMax", UInt16, zvmEncZoomMax)               \
    X(ZvmEncFocusMin, kXmpNsKxp, "ZvmEncFocusMin", UInt16, zvmEncFocusMin)            \
    X(ZvmEncIrisMax, kXmpNsKxp, "ZvmEncIrisMax", UInt16, zvmEncIrisMax)               \
    X(ZvmEncIrisMin, kXmpNsKxp, "ZvmEncIrisMin", UInt16, zvmEncIrisMin)               \
    X(MasterSlave, kXmpNsKxp, "MasterSlave", Text, masterSlave)                       \
    X(MulticamPartner, kXmpNsKxp, "MulticamPartner", Text, multicamPartner)           \
    X(NdFilterDensity, kXmpNsKxp, "NdFilterDensity", Real, ndFilterDensity)           \
    X(NdFilterType, kXmpNsKxp, "NdFilterType", Text, ndFilterType)                    \
    X(NoiseReductionApplied, kXmpNsKxp, "NoiseReductionApplied", Bool, noiseReductionApplied) \
    X(NoiseReductionMode, kXmpNsKxp, "NoiseReductionMode", Text, noiseReductionMode)  \
    X(NoiseReductionStrength, kXmpNsKxp, "NoiseReductionStrength", Real, noiseReductionStrength) \
    X(Pan, kXmpNsKxp, "Pan", Real, pan)                                               \
    X(LookPrintLight, kXmpNsKxp, "LookPrintLight", Vec3Floats, lookPrintLight)        \
    X(Product, kXmpNsKxp, "Product", UInt16, product)                                 \
    X(EncLagTypeRaw, kXmpNsKxp, "EncLagTypeRaw", Text, encLagTypeRaw)                 \
    X(EncLagValueRaw, kXmpNsKxp, "EncLagValueRaw", UInt8, encLagValueRaw)             \
    X(Roll, kXmpNsKxp, "Roll", Real, roll)                                            \
    X(LookSaturation, kXmpNsKxp, "LookSaturation", Real, lookSaturation)              \
    X(Sharpness, kXmpNsKxp, "Sharpness", Real, sharpness)                             \
    X(SmpteUuid, kXmpNsKxp, "SmpteUuid", Text, smpteUuid)                             \
    X(SoundRollName, kXmpNsKxp, "SoundRollName", Text, soundRollName)                 \
    X(SupVersion, kXmpNsKxp, "SupVersion", Text, supVersion)                          \
    X(SubProduct, kXmpNsKxp, "SubProduct", UInt16, subProduct)                        \
    X(ColorGamma, kXmpNsKxp, "ColorGamma", Text, colorGamma)                          \
    X(Tilt, kXmpNsKxp, "Tilt", Real, tilt)                                            \
    X(TimeBase, kXmpNsKxp, "TimeBase", Real, timeBase)                                \
    X(WbTintCc, kXmpNsKxp, "WbTintCc", Int, wbTintCc)                                 \
    X(DiagUsrPxlMpAct, kXmpNsKxp, "DiagUsrPxlMpAct", IntBool, diagUsrPxlMpAct)        \
    X(UserInfo1, kXmpNsKxp, "UserInfo1", Text, userInfo1)                             \
    X(UserInfo2, kXmpNsKxp, "UserInfo2", Text, userInfo2)                             \
    X(Variframe, kXmpNsKxp, "Variframe", IntBool, variframe)                          \
    X(WbFactor, kXmpNsKxp, "WbFactor", Vec3Floats, wbFactor)

// Properties without a container field of their own: set, has and decode only.
#define KMC_XMP_VALUE_ROWS(X)                                                                  \
    X(MetadataMapperVersion, kXmpNsKxp, "MetadataMapperVersion", Int)                          \
    X(ImageWidth, kXmpNsTiff, "imageWidth", Int)                                               \
    X(ImageHeight, kXmpNsTiff, "imageHeight", Int)                                             \
    X(ScreenArea, kXmpNsDynamicMedia, "screenArea", Box)                                       \
    X(Orientation, kXmpNsTiff, "Orientation", Int)                                             \
    X(GPSAltitudeRef, kXmpNsExif, "GPSAltitudeRef", Int)                                       \
    X(GPSAltitude, kXmpNsExif, "GPSAltitude", Rational)                                        \
    X(PrimaryChromaticities, kXmpNsTiff, "PrimaryChromaticities", RationalArray)               \
    X(WhitePoint, kXmpNsTiff, "WhitePoint", RationalArray)

// Defines xmpSet, xmpHas and xmpDecode for one property. It is expanded for every row of the four
// tables, for the field rows through KMC_XMP_DEFINE_ROW.
#define KMC_XMP_DEFINE_VALUE_ACCESSORS(Name, ns, prop, Codec)                                     \
    inline void xmpSet##Name(xmp::Meta& meta, const xmpcodec::Codec::Value& value) {              \
        xmpcodec::Codec::write(meta, ns, prop, value);                                            \
    }                                                                                             \
    inline bool xmpHas##Name(const xmp::Meta& meta) { return meta.doesPropertyExist(ns, prop); } \
    inline ErrorValue xmpDecode##Name(const xmp::Meta& meta, xmpcodec::Codec::Decoded& out) {     \
        return xmpDecodeValue<xmpcodec::Codec>(meta, ns, prop, out);                              \
    }

// Defines the constexpr row that binds the codec's write and copy templates to one container
// field. It then adds the shared accessors and xmpCopy<Name>, which calls the row's copy so both
// ways of copying behave the same.
#define KMC_XMP_DEFINE_ROW(Name, ns, prop, Codec, field)                                         \
    inline constexpr XmpPropertyRow kXmpRow##Name{                                                \
        &ns, prop, &xmpWriteRow<xmpcodec::Codec, &KelmMetadataContainer::field>,                 \
        &xmpCopyRow<xmpcodec::Codec, &KelmMetadataContainer::field>};                            \
    KMC_XMP_DEFINE_VALUE_ACCESSORS(Name, ns, prop, Codec)                                         \
    inline void xmpCopy##Name(const xmp::Meta& meta, KelmMetadataContainer& container) {          \
        kXmpRow##Name.copy(meta, kXmpRow##Name, container);                                       \
    }

// Expands one row to its address with a trailing comma, for the array initialisers below.
#define KMC_XMP_ROW_ADDRESS(Name, ns, prop, Codec, field) &kXmpRow##Name,

// Emits every row constant and accessor; the value rows get accessors only, with no kXmpRow or
// xmpCopy.
KMC_XMP_STANDARD_ROWS(KMC_XMP_DEFINE_ROW)
KMC_XMP_INTERIM_ROWS(KMC_XMP_DEFINE_ROW)
KMC_XMP_CAMERA_ROWS(KMC_XMP_DEFINE_ROW)
KMC_XMP_VALUE_ROWS(KMC_XMP_DEFINE_VALUE_ACCESSORS)

// The rows of each table, in table order.
inline constexpr const XmpPropertyRow* kXmpStandardRows[] = {KMC_XMP_STANDARD_ROWS(KMC_XMP_ROW_ADDRESS)};
// The packet writer writes this table from index 2 on, after writing location and cameraClipName
// itself, so those two must stay the first entries.
inline constexpr const XmpPropertyRow* kXmpInterimRows[] = {KMC_XMP_INTERIM_ROWS(KMC_XMP_ROW_ADDRESS)};
// The packet writer starts at index 1, having written CameraOperator itself, so it must stay
// first. The reader does not walk this array but its own list.
inline constexpr const XmpPropertyRow* kXmpCameraRows[] = {KMC_XMP_CAMERA_ROWS(KMC_XMP_ROW_ADDRESS)};

// Write-only properties with fixed values of the packet writer.
void xmpSetSamplesPerPixel(xmp::Meta& meta, int32_t value);
// Appends the values as an ordered integer array; the writer passes bitsPerSample three times.
void xmpSetBitsPerSample(xmp::Meta& meta, const std::vector<int32_t>& values);
void xmpSetColorMode(xmp::Meta& meta, int32_t value);
// Written into the ACES namespace, unlike the tiff and photoshop properties declared beside it.
void xmpSetSampleFormat(xmp::Meta& meta, int32_t value);

}  // namespace Kmc
