/*
 * Builds OpenEXR test frames by recording each requested attribute as a closure and replaying the
 * closures onto a library header only when bytes() runs, after the fixed image attributes are set.
 * bytes() writes a uniform one-channel half image into an in-memory stream, either as one part or
 * as several named copies, and returns the stream's bytes. headerSize, unfinishedBytes and
 * bytesWithIntsAppended rework that single-part image. They rely on its layout: the header, then
 * one 8-byte offset per scan line, then one uncompressed chunk per line. The setters only record
 * state, so nothing is written until bytes() is called, and bytes() can be called again with the
 * same result.
 */
#include "testing/exr_files.h"

#include "testing/temp_dir.h"

#include <OpenEXR/ImfBoxAttribute.h>
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfChromaticitiesAttribute.h>
#include <OpenEXR/ImfCompressionAttribute.h>
#include <OpenEXR/ImfDeepImageStateAttribute.h>
#include <OpenEXR/ImfDoubleAttribute.h>
#include <OpenEXR/ImfEnvmapAttribute.h>
#include <OpenEXR/ImfFloatAttribute.h>
#include <OpenEXR/ImfFloatVectorAttribute.h>
#include <OpenEXR/ImfIDManifest.h>
#include <OpenEXR/ImfIDManifestAttribute.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIntAttribute.h>
#include <OpenEXR/ImfKeyCodeAttribute.h>
#include <OpenEXR/ImfLineOrderAttribute.h>
#include <OpenEXR/ImfMatrixAttribute.h>
#include <OpenEXR/ImfMultiPartOutputFile.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfOutputPart.h>
#include <OpenEXR/ImfPartType.h>
#include <OpenEXR/ImfPreviewImageAttribute.h>
#include <OpenEXR/ImfRationalAttribute.h>
#include <OpenEXR/ImfStdIO.h>
#include <OpenEXR/ImfStringAttribute.h>
#include <OpenEXR/ImfStringVectorAttribute.h>
#include <OpenEXR/ImfTileDescriptionAttribute.h>
#include <OpenEXR/ImfTimeCodeAttribute.h>
#include <OpenEXR/ImfVecAttribute.h>
#include <Imath/half.h>

#include <cstddef>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace fixtures {

// Wraps the library header by reference so that the public header can forward-declare this type
// and keep OpenEXR types out of its interface. An instance lives only for one bytes() call.
struct ExrHeaderAccess {
    Imf::Header& header;
};

ExrFrameBuilder& ExrFrameBuilder::text(const std::string& name, const std::string& value) {
    // Captures name and value by copy, so the closure stays valid after the caller's strings are
    // gone. The builder can then be copied or returned by value, as everyMappedExrAttribute does.
    attributes_.push_back([=](ExrHeaderAccess& h) { h.header.insert(name, Imf::StringAttribute(value)); });
    return *this;
}

ExrFrameBuilder& ExrFrameBuilder::timeCode(const std::string& name, int hours, int minutes, int seconds, int frame,
                                           bool dropFrame) {
    attributes_.push_back([=](ExrHeaderAccess& h) {
        h.header.insert(name, Imf::TimeCodeAttribute(Imf::TimeCode(hours, minutes, seconds, frame, dropFrame)));
    });
    return *this;
}

ExrFrameBuilder& ExrFrameBuilder::rational(const std::string& name, int32_t numerator, uint32_t denominator) {
    // Imf::Rational takes an unsigned denominator, so a negative value can only be given through
    // the numerator.
    attributes_.push_back(
        [=](ExrHeaderAccess& h) { h.header.insert(name, Imf::RationalAttribute(Imf::Rational(numerator, denominator))); });
    return *this;
}

ExrFrameBuilder& ExrFrameBuilder::vector(const std::string& name, float x, float y, float z) {
    attributes_.push_back([=](ExrHeaderAccess& h) { h.header.insert(name, Imf::V3fAttribute(Imath::V3f(x, y, z))); });
    return *this;
}

ExrFrameBuilder& ExrFrameBuilder::box(const std::string& name, int32_t minX, int32_t minY, int32_t maxX,
                                      int32_t maxY) {
    attributes_.push_back([=](ExrHeaderAccess& h) {
        h.header.insert(name, Imf::Box2iAttribute(Imath::Box2i(Imath::V2i(minX, minY), Imath::V2i(maxX, maxY))));
    });
    return *this;
}

ExrFrameBuilder& ExrFrameBuilder::floatValue(const std::string& name, float value) {
    attributes_.push_back([=](ExrHeaderAccess& h) { h.header.insert(name, Imf::FloatAttribute(value)); });
    return *this;
}

ExrFrameBuilder& ExrFrameBuilder::floatBits(const std::string& name, uint32_t bits) {
    float value;
    // memcpy moves the 32 bits unchanged into a float without breaking aliasing rules, so a
    // pattern such as 0xFFFFFFFF (a NaN) reaches floatValue bit for bit. An arithmetic conversion
    // would instead give the number 4294967295.
    std::memcpy(&value, &bits, sizeof value);
    return floatValue(name, value);
}

ExrFrameBuilder& ExrFrameBuilder::intValue(const std::string& name, int32_t value) {
    attributes_.push_back([=](ExrHeaderAccess& h) { h.header.insert(name, Imf::IntAttribute(value)); });
    return *this;
}

ExrFrameBuilder& ExrFrameBuilder::doubleValue(const std::string& name, double value) {
    attributes_.push_back([=](ExrHeaderAccess& h) { h.header.insert(name, Imf::DoubleAttribute(value)); });
    return *this;
}

ExrFrameBuilder& ExrFrameBuilder::oneOfEveryType() {
    // The lambda captures nothing, because every value is a constant and the header is reached
    // only through the access argument.
    attributes_.push_back([](ExrHeaderAccess& h) {
        Imf::Header& header = h.header;
        const Imath::V2f v2f(1.5f, 2.5f);
        // A box whose min and max are the same point.
        header.insert("type.box2f", Imf::Box2fAttribute(Imath::Box2f(v2f, v2f)));
        header.insert("type.box2i", Imf::Box2iAttribute(Imath::Box2i(Imath::V2i(1, 2), Imath::V2i(3, 4))));
        header.insert("type.chromaticities", Imf::ChromaticitiesAttribute(Imf::Chromaticities()));
        header.insert("type.compression", Imf::CompressionAttribute(Imf::ZIP_COMPRESSION));
        header.insert("type.deepImageState", Imf::DeepImageStateAttribute(Imf::DIS_MESSY));
        header.insert("type.double", Imf::DoubleAttribute(0.5));
        header.insert("type.envmap", Imf::EnvmapAttribute(Imf::ENVMAP_CUBE));
        header.insert("type.float", Imf::FloatAttribute(0.25f));
        header.insert("type.floatvector", Imf::FloatVectorAttribute({1.0f, 2.0f, 3.0f}));
        // An empty manifest, wrapped in the compressed form that this attribute type holds.
        header.insert("type.idmanifest", Imf::IDManifestAttribute(Imf::CompressedIDManifest(Imf::IDManifest())));
        header.insert("type.int", Imf::IntAttribute(7));
        header.insert("type.keycode", Imf::KeyCodeAttribute(Imf::KeyCode(1, 2, 3, 4, 5, 4, 64)));
        header.insert("type.lineOrder", Imf::LineOrderAttribute(Imf::DECREASING_Y));
        // Default-constructed Imath matrices are identity matrices.
        header.insert("type.m33d", Imf::M33dAttribute(Imath::M33d()));
        header.insert("type.m33f", Imf::M33fAttribute(Imath::M33f()));
        header.insert("type.m44d", Imf::M44dAttribute(Imath::M44d()));
        header.insert("type.m44f", Imf::M44fAttribute(Imath::M44f()));
        const Imf::PreviewRgba preview[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
        // A 2 x 1 preview image built from the two RGBA pixels above. The array must hold width
        // times height entries.
        header.insert("type.preview", Imf::PreviewImageAttribute(Imf::PreviewImage(2, 1, preview)));
        header.insert("type.rational", Imf::RationalAttribute(Imf::Rational(24000, 1001)));
        header.insert("type.string", Imf::StringAttribute("text"));
        header.insert("type.stringvector", Imf::StringVectorAttribute({"a", "bc", ""}));
        header.insert("type.tiledesc", Imf::TileDescriptionAttribute(Imf::TileDescription(16, 8)));
        header.insert("type.timecode", Imf::TimeCodeAttribute(Imf::TimeCode(1, 2, 3, 4)));
        header.insert("type.v2d", Imf::V2dAttribute(Imath::V2d(1, 2)));
        header.insert("type.v2f", Imf::V2fAttribute(v2f));
        header.insert("type.v2i", Imf::V2iAttribute(Imath::V2i(1, 2)));
        header.insert("type.v3d", Imf::V3dAttribute(Imath::V3d(1, 2, 3)));
        header.insert("type.v3f", Imf::V3fAttribute(Imath::V3f(1, 2, 3)));
        header.insert("type.v3i", Imf::V3iAttribute(Imath::V3i(1, 2, 3)));
    });
    return *this;
}

// Lists the 29 names in the same order as the inserts of oneOfEveryType, each being the part after
// "type.". A type added there must be added here too. The static vector is built on the first call
// and shared by later calls.
const std::vector<std::string>& everyLibraryType() {
    static const std::vector<std::string> types = {
        "box2f", "box2i", "chromaticities", "compression", "deepImageState", "double", "envmap",
        "float", "floatvector", "idmanifest", "int", "keycode", "lineOrder", "m33d", "m33f", "m44d", "m44f",
        "preview", "rational", "string", "stringvector", "tiledesc", "timecode", "v2d", "v2f",
        "v2i", "v3d", "v3f", "v3i"};
    return types;
}

// Corners are inclusive, so (10, 20, 12, 21) gives a width of 12 - 10 + 1 = 3 and a height of 2.
// The minimum must not exceed the maximum, because bytes() sizes the pixel buffer from these
// differences.
ExrFrameBuilder& ExrFrameBuilder::dataWindow(int32_t minX, int32_t minY, int32_t maxX, int32_t maxY) {
    minX_ = minX;
    minY_ = minY;
    maxX_ = maxX;
    maxY_ = maxY;
    return *this;
}

// Every count of 1 or less gives a single-part file in bytes().
ExrFrameBuilder& ExrFrameBuilder::parts(int count) {
    parts_ = count;
    return *this;
}

std::vector<uint8_t> ExrFrameBuilder::bytes() const {
    // The same box is used as both the display window and the data window.
    const Imath::Box2i window(Imath::V2i(minX_, minY_), Imath::V2i(maxX_, maxY_));
    const int width = maxX_ - minX_ + 1;
    const int height = maxY_ - minY_ + 1;
    // Fixed attributes are pixel aspect 1, screen window centre (0, 0) and width 1, increasing-Y
    // line order and no compression. headerSize depends on the lack of compression, because it
    // assumes each chunk holds raw 2-byte samples.
    Imf::Header header(window, window, 1.0f, Imath::V2f(0, 0), 1.0f, Imf::INCREASING_Y, Imf::NO_COMPRESSION);
    header.channels().insert("Y", Imf::Channel(Imf::HALF));
    // Inserted after the standard attributes, so that a test can replace one of those too.
    ExrHeaderAccess access{header};
    for (const auto& insert : attributes_) insert(access);

    // Every pixel gets the same half value 0.5. With the default 1 x 1 window that is a single
    // sample.
    std::vector<half> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), half(0.5f));
    Imf::FrameBuffer frameBuffer;
    // Slice::Make with the data window offsets the base pointer so that pixel (minX, minY) lands
    // at pixels[0]. This matters when the window does not start at 0. The row stride is width
    // halves.
    frameBuffer.insert("Y", Imf::Slice::Make(Imf::HALF, pixels.data(), window, sizeof(half),
                                            sizeof(half) * static_cast<std::size_t>(width)));

    // The file is written to an in-memory string stream, so bytes() never touches the file system.
    Imf::StdOSStream stream;
    if (parts_ <= 1) {
        Imf::OutputFile file(stream, header);
        file.setFrameBuffer(frameBuffer);
        // The file object ends with this block, before stream.str() is read below, so the text
        // taken is the finished file.
        file.writePixels(height);
    } else {
        // Each part gets a copy of the same header, attributes included. setName and setType give
        // each part the distinct name and the type that a multi-part file requires.
        std::vector<Imf::Header> headers(static_cast<std::size_t>(parts_), header);
        for (int p = 0; p < parts_; ++p) {
            headers[static_cast<std::size_t>(p)].setName("part" + std::to_string(p));
            headers[static_cast<std::size_t>(p)].setType(Imf::SCANLINEIMAGE);
        }
        Imf::MultiPartOutputFile file(stream, headers.data(), parts_);
        for (int p = 0; p < parts_; ++p) {
            // Every part is written from the same frame buffer, so all parts hold identical
            // pixels.
            Imf::OutputPart part(file, p);
            part.setFrameBuffer(frameBuffer);
            part.writePixels(height);
        }
    }
    const std::string text = stream.str();
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Goes through bytes(), so the file on disk matches bytes() byte for byte.
void ExrFrameBuilder::write(const std::string& path) const { writeFile(path, bytes()); }

// Finds the header end by subtraction. The file is the header, then 8 offset bytes per scan line,
// then per line a chunk of a 4-byte y, a 4-byte size and 2 bytes per half sample. For the 3 x 2
// window at (10, 20), chunk = 8 + 6 = 14, so 2 * (8 + 14) = 44 bytes are taken off. This holds
// only for the single-part, uncompressed layout, and each call rebuilds bytes().
std::size_t ExrFrameBuilder::headerSize() const {
    const std::size_t lines = static_cast<std::size_t>(maxY_ - minY_ + 1);
    const std::size_t chunk = 8 + 2 * static_cast<std::size_t>(maxX_ - minX_ + 1);
    return bytes().size() - lines * (8 + chunk);
}

std::vector<uint8_t> ExrFrameBuilder::unfinishedBytes() const {
    if (parts_ > 1) throw std::logic_error("unfinishedBytes is for single-part files");
    std::vector<uint8_t> file = bytes();
    const std::size_t start = headerSize();
    const std::size_t lines = static_cast<std::size_t>(maxY_ - minY_ + 1);
    // Zeroes the whole offset table, 8 bytes per line starting at headerSize().
    std::memset(file.data() + start, 0, 8 * lines);
    // Drops the final byte of the file, which is the last pixel byte of the last chunk.
    file.pop_back();
    return file;
}

std::vector<uint8_t> ExrFrameBuilder::bytesWithIntsAppended(
    const std::vector<std::pair<std::string, int32_t>>& ints) const {
    if (parts_ > 1) throw std::logic_error("bytesWithIntsAppended is for single-part files");
    const std::vector<uint8_t> file = bytes();
    const std::size_t start = headerSize();  // past the header's closing empty name
    std::vector<uint8_t> added;
    // Encodes 32-bit values little-endian, which is how OpenEXR stores header fields.
    const auto putLe32 = [&added](uint32_t value) {
        for (int b = 0; b < 4; ++b) added.push_back(static_cast<uint8_t>(value >> (8 * b)));
    };
    // Each attribute is the name, a NUL, the type name "int", a NUL, the size 4 and then the
    // value. For ("ab", 7) that is 3 + 4 + 4 + 4 = 15 bytes.
    for (const auto& [name, value] : ints) {
        added.insert(added.end(), name.begin(), name.end());
        added.push_back(0);
        for (const char c : std::string("int")) added.push_back(static_cast<uint8_t>(c));
        added.push_back(0);
        putLe32(4);
        putLe32(static_cast<uint32_t>(value));
    }
    // start - 1 is the header's closing NUL. The new attributes go in before it, so the header
    // still ends with its terminator.
    std::vector<uint8_t> out(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(start - 1));
    out.insert(out.end(), added.begin(), added.end());
    out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(start - 1), file.end());
    // The line offset table: one little-endian 64-bit file position per scan line.
    const std::size_t lines = static_cast<std::size_t>(maxY_ - minY_ + 1);
    for (std::size_t line = 0; line < lines; ++line) {
        // After the insert, the offset table begins added.size() bytes later than before.
        uint8_t* entry = out.data() + start + added.size() + 8 * line;
        uint64_t offset = 0;
        for (int b = 0; b < 8; ++b) offset |= uint64_t{entry[b]} << (8 * b);
        // Every chunk has moved back by the inserted length, so each stored position grows by
        // exactly that much. For example, with one 15-byte attribute an offset of 400 becomes 415.
        offset += added.size();
        for (int b = 0; b < 8; ++b) entry[b] = static_cast<uint8_t>(offset >> (8 * b));
    }
    return out;
}

// Each setter returns the builder, so the calls chain. The frame is returned with only its
// recorded closures, and no file bytes exist until bytes() or write is called.
ExrFrameBuilder everyMappedExrAttribute() {
    ExrFrameBuilder frame;
    frame.dataWindow(10, 20, 12, 21)
        .timeCode("timeCode", 1, 2, 3, 4, true)
        .text("storageMediaSerialNumber", "SM-0042")
        .text("cameraSerialNumber", "K.0012345")
        .text("cameraIdentifier", "CAM4711")
        .text("cameraLabel", "B")
        .text("cameraFirmwareVersion", "7.1.2")
        .text("com.kelm.camera.SupVersion", "SUP_7.1")
        .text("cameraModel", "Kest 35")
        .text("capDate", "2024:03:07 14:05:06")
        .text("com.kelm.camera.SmpteUuid", "060A2B340101010501010D4313000000")
        .text("com.kelm.camera.KelmUuid", "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0")
        .rational("framesPerSecond", 24000, 1001)
        .rational("captureRate", 25, 1)
        .floatValue("expTime", 0.02f)
        .floatValue("interim.camera.shutterAngle", 172.8f)
        .floatValue("com.kelm.camera.TimeBase", 25.0f)
        .floatValue("com.kelm.camera.ExposurePhase", 0.25f)
        .intValue("com.kelm.camera.Variframe", 0)
        .intValue("imageCounter", 1234)
        .text("com.kelm.LookCdlMode", "Live")
        .text("com.kelm.camera.ImageOrient", "No flip")
        .text("com.kelm.camera.LookFileActive", "active.look")
        .text("com.kelm.camera.LookFileName", "Warm.look")
        .text("com.kelm.camera.LookLutMode", "Look LUT")
        .intValue("com.kelm.camera.ColorGamma", 2)
        .text("com.kelm.camera.BayerColorOrder", "GRBG")
        .text("com.kelm.camera.LookLiveGrading", "Unchanged")
        .vector("com.kelm.camera.WbFactor", 1.5f, 1.0f, 2.25f)
        .vector("com.kelm.camera.LookCdlSlope", 1.1f, 1.0f, 0.9f)
        .vector("com.kelm.camera.LookCdlOffset", 0.01f, 0.0f, -0.02f)
        .vector("com.kelm.camera.LookCdlPower", 1.0f, 1.2f, 0.8f)
        .vector("com.kelm.camera.LookPrintLight", 25.0f, 26.0f, 24.0f)
        .floatValue("isoSpeed", 800.0f)
        .floatValue("com.kelm.camera.Sharpness", 2.0f)
        .floatValue("pixelAspectRatio", 1.0f)
        .floatValue("com.kelm.camera.LookSaturation", 1.25f)
        .intValue("com.kelm.camera.ColorVersion", 5)
        .intValue("interim.camera.wbKelvin", 5600)
        .intValue("com.kelm.camera.WbTintCc", -3)
        .text("lensSerialNumber", "LS-998")
        .text("com.kelm.camera.UnitPref", "Metric")
        .text("com.kelm.camera.NdFilterType", "ND 1.2")
        .text("com.kelm.camera.WqnLagType", "CONSTANT")
        .text("com.kelm.camera.RawEncLagType", "NONE")
        .floatValue("focus", 2.5f)
        .floatValue("focalLength", 35.0f)
        .floatValue("com.kelm.camera.LensLinearIris", 2.8f)
        .floatValue("com.kelm.camera.NdFilterDensity", 1.2f)
        .intValue("com.kelm.camera.WqnLagValue", 2)
        .intValue("com.kelm.camera.EncLagValueRaw", 3)
        .intValue("com.kelm.camera.WqnEncFocusRaw", 101)
        .intValue("com.kelm.camera.ZvmEncFocusRaw", 102)
        .intValue("com.kelm.camera.WqnEncZoomRaw", 103)
        .intValue("com.kelm.camera.ZvmEncZoomRaw", 104)
        .intValue("com.kelm.camera.WqnEncIrisRaw", 105)
        .intValue("com.kelm.camera.ZvmEncIrisRaw", 106)
        .intValue("com.kelm.camera.WqnEncFocusMin", 1)
        .intValue("com.kelm.camera.WqnEncFocusMax", 2)
        .intValue("com.kelm.camera.ZvmEncFocusMin", 3)
        .intValue("com.kelm.camera.ZvmEncFocusMax", 4)
        .intValue("com.kelm.camera.WqnEncZoomMin", 5)
        .intValue("com.kelm.camera.WqnEncZoomMax", 6)
        .intValue("com.kelm.camera.ZvmEncZoomMin", 7)
        .intValue("com.kelm.camera.ZvmEncZoomMax", 8)
        .intValue("com.kelm.camera.WqnEncIrisMin", 9)
        .intValue("com.kelm.camera.WqnEncIrisMax", 10)
        .intValue("com.kelm.camera.ZvmEncIrisMin", 11)
        .intValue("com.kelm.camera.ZvmEncIrisMax", 12)
        .intValue("com.kelm.camera.UvFilter", 1)
        .intValue("com.kelm.camera.IrFilter", 0)
        .intValue("com.kelm.camera.IrBlackFilter", 2)
        .text("reelName", "A001")
        .text("interim.clip.sceneName", "12")
        .text("interim.clip.takeName", "3")
        .text("interim.clip.director", "Director Name")
        .text("interim.clip.cinematographer", "DoP Name")
        .text("interim.clip.production", "Production Name")
        .text("interim.clip.company", "Company Name")
        .text("interim.clip.cameraClipName", "A001C002_240307_R1AB")
        .text("interim.clip.Location", "Studio 4")
        .text("com.kelm.camera.Operator", "Operator Name")
        .text("com.kelm.camera.UserInfo1", "first note")
        .text("com.kelm.camera.UserInfo2", "second note")
        .intValue("interim.clip.circleTake", 1)
        .floatValue("com.kelm.camera.Tilt", -1.5f)
        .floatValue("com.kelm.camera.Roll", 0.25f)
        .intValue("com.kelm.camera.MasterSlave", 1)
        .intValue("com.kelm.camera.EyeIndex", 2)
        .timeCode("com.kelm.camera.SoundTimeCode", 10, 0, 59, 23, false)
        .text("com.kelm.camera.SoundFileName", "A001_sound.wav")
        .text("com.kelm.camera.SoundReel", "S001")
        .text("com.kelm.camera.SoundSceneName", "12A")
        .text("com.kelm.camera.SoundTake", "4")
        .text("com.kelm.camera.SoundInfo", "48 kHz")
        .intValue("com.kelm.camera.DiagUsrPxlMpAct", 0x101)
        .text("com.kelm.camera.NR.Mode", "KNR-1")
        .floatValue("com.kelm.camera.NR.Strength", 0.5f)
        .intValue("com.kelm.camera.NR.Applied", 1)
        .text("lensMake", "Kelm")
        .text("lensModel", "Prime 35")
        .text("recorderMake", "Kelm")
        .text("recorderModel", "Mag 2")
        .text("recorderFirmwareVersion", "1.0")
        .intValue("com.kelm.camera.Product", 2)
        .intValue("com.kelm.camera.SubProduct", 3)
        .text("com.kelm.camera.FrmLnFilename1", "lines_16x9.xml")
        .text("com.kelm.camera.FrmLnFilename2", "lines_scope.xml")
        .intValue("com.kelm.camera.FrmLn1AType", 1)
        .text("com.kelm.camera.FrmLn1AName", "1.78")
        .intValue("com.kelm.camera.FrmLn1ALeft", 100)
        .intValue("com.kelm.camera.FrmLn1ATop", 50)
        .intValue("com.kelm.camera.FrmLn1AWidth", 3840)
        .intValue("com.kelm.camera.FrmLn1AHeight", 2160)
        .intValue("com.kelm.camera.FrmLn1AHLnLen", 3840)
        .intValue("com.kelm.camera.FrmLn1AVLnLen", 0);
    return frame;
}

}  // namespace fixtures
