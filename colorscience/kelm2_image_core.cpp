/*
 * Implements the look-aware core. It owns the colour spaces, the LUT set, the look file and a slot
 * table of metadata handlers, which kAtomKeys reaches by atom key. The target colour space is the
 * shared state. When an atom read, a look file or a caller changes it, targetColorSpaceChanged
 * passes it to the LUTs, the look file and the handlers, and the callers of that path also refresh
 * node 10, the node 11 output scaling and the cached look curve. Public calls wrap their work in
 * guardedCall, so a CicSignal becomes a return code. The utilities convert, downsample, byte-swap
 * and probe 3D LUTs stored as 16-bit codes in planar or interleaved layout.
 */
#include "colorscience/kelm2_image_core.h"

#include <algorithm>
#include <cstring>

#include "colorscience/cic_signal.h"
#include "colorscience/metadata_atoms.h"

namespace CameraImageCore {

namespace {

// The parameters of the video parameter record, in record order from offset 8.
constexpr int32_t kVideoRecordIds[19] = {4002, 4001, 5051, 5040, 5061, 5062, 5063, 5064, 5065, 5066,
                                         5067, 5068, 5069, 5070, 5071, 5072, 5073, 5074, 5075};

// Each plain key has a master twin; chooseLutColorSpace treats the two kinds differently.
constexpr const char* kLut3dKey = "com.kelm.camera.look.lut3d";
constexpr const char* kLut3dCdlKey = "com.kelm.camera.look.lut3d_with_cdl";
constexpr const char* kLut3dMasterKey = "com.kelm.camera.look.lut3d.master";
constexpr const char* kLut3dCdlMasterKey = "com.kelm.camera.look.lut3d_with_cdl.master";

// The handlers that follow the target colour space.
constexpr Kelm2ImageCore::HandlerSlot kColorSpaceSlots[4] = {
    Kelm2ImageCore::kVideoLutHandler, Kelm2ImageCore::kVideoCdlLutHandler, Kelm2ImageCore::kLookParamV2Handler,
    Kelm2ImageCore::kKelmrawVideoLutHandler};

constexpr int32_t kMaxUserLutMeshPoints = static_cast<int32_t>(look_limits::kMaxMeshPoints);

// The value is clamped to [0, 1] and rounded half up. For v = 0.5 and scale 1023: 511.5 + 0.5 =
// 512.
uint16_t toCode(double v, int32_t scale) {
    const double c = std::clamp(v, 0.0, 1.0) * scale + 0.5;
    return static_cast<uint16_t>(static_cast<int32_t>(c));
}

void checkPositiveScale(int32_t scale) {
    if (scale <= 0) throw CicSignal(kCicIllegalScaling, CIC_LOCATION, "illegal value for scaling factor");
}

// The mesh size is checked before cubing, so the count stays within the mesh limit's cube. For
// example, 17 gives 4913 entries per channel.
std::size_t meshEntries(int32_t meshPoints) {
    if (meshPoints < 1 || meshPoints > kMaxUserLutMeshPoints)
        throw CicSignal(kCicIllegalValue, CIC_LOCATION, "illegal value for number of mesh points");
    const auto n = static_cast<std::size_t>(meshPoints);
    return n * n * n;
}

// Tells a LUT handler which colour space its atom is written for. False for a master LUT
// key while the target is the default colour space: that atom does not exist then.
bool chooseLutColorSpace(Kelm2MetaDataHandler* handler, const char* key, bool targetIsDefault) {
    // Handlers that are not LUT handlers need no colour-space choice and always exist.
    auto* lut = dynamic_cast<Kelm2LutHandler*>(handler);
    if (lut == nullptr) return true;
    if (std::strcmp(key, kLut3dKey) == 0 || std::strcmp(key, kLut3dCdlKey) == 0) {
        // A plain key uses the default colour space exactly when the target is another space.
        lut->setUseDefaultColorSpace(!targetIsDefault);
    } else if (std::strcmp(key, kLut3dMasterKey) == 0 || std::strcmp(key, kLut3dCdlMasterKey) == 0) {
        // A master key always uses the target space, which is why it has no atom when the target
        // is the default.
        lut->setUseDefaultColorSpace(false);
        if (targetIsDefault) return false;
    }
    return true;
}

}  // namespace

// Some keys share a slot, so one handler serves a LUT key and its master twin, and both
// video-parameter-v2 keys.
const std::array<Kelm2ImageCore::AtomKey, 10> Kelm2ImageCore::kAtomKeys = {{
    {"com.kelm.camera.look.video_param", kLookParamHandler},
    {kLut3dKey, kVideoLutHandler},
    {kLut3dMasterKey, kVideoLutHandler},
    {kLut3dCdlKey, kVideoCdlLutHandler},
    {kLut3dCdlMasterKey, kVideoCdlLutHandler},
    {"com.apple.proapps.color.asc-cdl", kCdlParamHandler},
    {"com.kelm.camera.look.information", kLookFileInfoHandler},
    {"com.kelm.camera.look.video_param_with_target_colorspace", kLookParamV2Handler},
    {"com.kelm.camera.look.video_param_v2", kLookParamV2Handler},
    {"com.kelm.kelmraw.lut3d", kKelmrawVideoLutHandler},
}};

Kelm2ImageCore::Kelm2ImageCore(int32_t configurationCount, int32_t pipelineType,
                               const LogQParameters& encodingParameters)
    : CameraImageCore(configurationCount, pipelineType, encodingParameters) {
    try {
        colorSpaces_ = std::make_unique<ColorSpaces>();
        legacyView_ = std::make_unique<TarvoLegacyView>();
        logView_ = std::make_unique<LogqView>();
        // The target starts as colour space 0 and must be set before the LUT set and the handlers
        // are made, because both read it.
        targetColorSpace_ = colorSpaces_->get(0);
        colorLuts_ = std::make_unique<Kelm2ColorLuts>(getEncodingParameters(), *colorSpaces_);
        colorLuts_->setTargetColorSpace(*targetColorSpace_);
        lookCurve_ = colorLuts_->refreshLookCurve();
        lookFile_ = std::make_unique<Kelm2LookFile>(this);
        handlers_[kLookParamHandler] = std::make_unique<Kelm2LookParamHandler>(this);
        handlers_[kVideoLutHandler] = std::make_unique<Kelm2VideoLutHandler>(this);
        handlers_[kVideoCdlLutHandler] = std::make_unique<Kelm2VideoCdlLutHandler>(this);
        handlers_[kCdlParamHandler] = std::make_unique<Kelm2CdlParamHandler>(this);
        handlers_[kLookFileInfoHandler] = std::make_unique<Kelm2LookFileInfoHandler>(this);
        handlers_[kLookParamV2Handler] = std::make_unique<Kelm2LookParamV2Handler>(this);
        handlers_[kKelmrawVideoLutHandler] = std::make_unique<Kelm2KelmrawVideoLutHandler>(this);
        // The target is passed on only after every slot is filled, so each colour-space handler
        // and the look-file info version start consistent.
        passTargetToHandlers();
    } catch (...) {
        reportError(CIC_LOCATION, "initialization of Kelm2ImageCore failed");
        setValid(false);
    }
}

Kelm2ImageCore::~Kelm2ImageCore() {
    // Handlers and the look file refer to the core and its tables: they go first.
    for (auto& h : handlers_) h.reset();
    lookFile_.reset();
}

// ---- Handlers -----------------------------------------------------------------------------

Kelm2MetaDataHandler* Kelm2ImageCore::findMetaDataHandler(const char* key) {
    // A null key falls through to the same "Unknown meta data atom key" signal as an unlisted key.
    if (key) {
        for (const AtomKey& row : kAtomKeys) {
            if (std::strcmp(key, row.key) != 0) continue;
            Kelm2MetaDataHandler* h = handlers_[row.slot].get();
            // A listed key whose slot is empty gives its own message, under the same code.
            if (!h)
                throw CicSignal(kCicUnknownAtomKey, CIC_LOCATION, "Undefined meta data atom key for this image core");
            return h;
        }
    }
    throw CicSignal(kCicUnknownAtomKey, CIC_LOCATION, "Unknown meta data atom key");
}

void Kelm2ImageCore::installHandler(HandlerSlot slot, std::unique_ptr<Kelm2MetaDataHandler> handler) {
    handlers_[slot] = std::move(handler);
    // The new handler learns the current target at once, so it never writes for a stale colour
    // space.
    passTargetToHandlers();
}

void Kelm2ImageCore::passTargetToHandlers() {
    for (HandlerSlot slot : kColorSpaceSlots)
        if (handlers_[slot]) handlers_[slot]->setColorSpace(targetColorSpace_);
    if (handlers_[kLookFileInfoHandler]) {
        // The look-file info is written as version 1 while the target carries the default space's
        // name, and as version 2 otherwise.
        const bool isDefault = targetColorSpace_->nameEquals(colorSpaces_->get(0)->name(), 0);
        handlers_[kLookFileInfoHandler]->setVersion(isDefault ? 1 : 2);
    }
}

void Kelm2ImageCore::targetColorSpaceChanged() {
    colorLuts_->setTargetColorSpace(*targetColorSpace_);
    lookFile_->followTargetColorSpace(targetColorSpace_);
    passTargetToHandlers();
}

void Kelm2ImageCore::readMetaDataAtom(const char* key, const uint8_t* data, uint32_t size) {
    Kelm2MetaDataHandler* h = findMetaDataHandler(key);
    h->read(data, size);
    // After a LUT atom is read, the colour space it names becomes the target when it is a
    // different object from the current one.
    if (auto* lut = dynamic_cast<Kelm2LutHandler*>(h)) {
        DisplayColorSpace* named = lut->getColorSpace();
        if (named && named != targetColorSpace_) {
            targetColorSpace_ = named;
            targetColorSpaceChanged();
        }
    }
}

uint32_t Kelm2ImageCore::getMetaDataAtomSize(const char* key) {
    Kelm2MetaDataHandler* h = findMetaDataHandler(key);
    // A master key while the target is the default reports size 0 instead of an error.
    if (!chooseLutColorSpace(h, key, targetColorSpace_->nameEquals(colorSpaces_->get(0)->name(), 0))) return 0;
    return h->atomSize();
}

void Kelm2ImageCore::writeMetaDataAtom(const char* key, uint8_t* buffer) {
    Kelm2MetaDataHandler* h = findMetaDataHandler(key);
    // Writing a master key while the target is the default raises a signal, where the size query
    // above returns 0.
    if (!chooseLutColorSpace(h, key, targetColorSpace_->nameEquals(colorSpaces_->get(0)->name(), 0)))
        throw CicSignal(kCicIllegalValue, CIC_LOCATION, "This metadata atom does not exist for rec709d65");
    h->write(buffer);
}

int32_t Kelm2ImageCore::setMetaDataAtom(const char* key, const uint8_t* data, uint32_t size) {
    try {
        readMetaDataAtom(key, data, size);
        return kCicSuccess;
    } catch (const CicSignal& signal) {
        // A half-read atom leaves nothing behind in its handler.
        resetMetaDataAtom(key);
        reportSignal(signal);
        return signal.code;
    } catch (...) {
        reportError(CIC_LOCATION, "unknown error");
        return kCicUnknownError;
    }
}

int32_t Kelm2ImageCore::getMetaDataAtomSize(const char* key, uint32_t& size) {
    return guardedCall(CIC_LOCATION, [&] { size = getMetaDataAtomSize(key); });
}

int32_t Kelm2ImageCore::getMetaDataAtom(const char* key, uint8_t* buffer) {
    return guardedCall(CIC_LOCATION, [&] { writeMetaDataAtom(key, buffer); });
}

int32_t Kelm2ImageCore::resetMetaDataAtom(const char* key) {
    // An unknown key raises inside the guard, so resetting it returns that signal's code.
    return guardedCall(CIC_LOCATION, [&] { findMetaDataHandler(key)->reset(); });
}

int32_t Kelm2ImageCore::resetAllMetaDataAtoms() {
    return guardedCall(CIC_LOCATION, [&] {
        // Empty slots are skipped; every filled handler is reset.
        for (auto& h : handlers_)
            if (h) h->reset();
    });
}

// ---- Look and 3D LUT ----------------------------------------------------------------------

int32_t Kelm2ImageCore::setLut3d(int32_t nodeId, int32_t meshPoints, const uint16_t* table, bool planar,
                                 int32_t scale) {
    return guardedCall(CIC_LOCATION, [&] {
        findNode(nodeId, kNodeLut3d);
        // Only node 10 takes a user LUT, even when findNode accepts another 3D LUT node.
        if (nodeId != 10) throw CicSignal(kCicUnknownNode, CIC_LOCATION, "Unknown 3dlut node");
        // The interpolation needs two points per axis and a table to read.
        if (!table || meshPoints < 2 || meshPoints > kMaxUserLutMeshPoints)
            throw CicSignal(kCicIllegalValue, CIC_LOCATION, "illegal size for 3DLUT");
        checkPositiveScale(scale);
        // The order matters. The new table changes the normalization, so the output scaling is
        // recomputed before the node is marked changed and the look curve is fetched again.
        colorLuts_->setUserLut(meshPoints, table, planar, scale);
        updateOutputScaling();
        markNodeChanged(10);
        lookCurve_ = refreshLookCurve();
    });
}

int32_t Kelm2ImageCore::clearLut3d(int32_t nodeId) {
    return guardedCall(CIC_LOCATION, [&] {
        findNode(nodeId, kNodeLut3d);
        if (nodeId != 10) throw CicSignal(kCicUnknownNode, CIC_LOCATION, "Unknown 3dlut node");
        // Clearing also drops the LUT information held by the look file, so a later look file
        // carries no stale LUT entry.
        colorLuts_->clearUserLut();
        lookFile_->clearLutInfo();
        updateOutputScaling();
        markNodeChanged(10);
        lookCurve_ = refreshLookCurve();
    });
}

int32_t Kelm2ImageCore::getLut3dFormat(int32_t& scale, int32_t& meshPoints, int32_t& planar) const {
    bool p = true;
    colorLuts_->getUserLutGeometry(scale, meshPoints, p);
    // The planar flag is reported as 1 or 0.
    planar = p ? 1 : 0;
    return kCicSuccess;
}

int32_t Kelm2ImageCore::get3dLutNode(int32_t nodeId, int32_t meshPoints, double out[], bool planar) {
    return guardedCall(CIC_LOCATION, [&] {
        findNode(nodeId, kNodeLut3d);
        // The id is looked up as a 3D LUT node before the LUT set gives its function to sample.
        get3dLutNodeFunction(nodeId)->sample(meshPoints, out, planar);
    });
}

int32_t Kelm2ImageCore::get3dLutNodeInt(int32_t nodeId, int32_t meshPoints, uint16_t out[], bool planar,
                                        int32_t scale, bool coarse) {
    return guardedCall(CIC_LOCATION, [&] {
        findNode(nodeId, kNodeLut3d);
        get3dLutNodeFunction(nodeId)->sampleInt(meshPoints, out, planar, scale, coarse);
    });
}

int32_t Kelm2ImageCore::resetLook() {
    // Every parameter of the look storage class returns to its default. The first refusal stops
    // the reset with its code; earlier parameters stay reset, and the user LUT and look file are
    // not cleared.
    for (std::size_t i = 0; i < parameters_.size(); ++i) {
        const Parameter& p = parameters_[i];
        if (p.storageClass != kStorageLook) continue;
        const int32_t code = setParameter(p.id, p.defaultValue);
        if (code != kCicSuccess) return code;
    }
    // Only when all parameters reset do the user LUT and look file clear, followed by the same
    // refresh sequence as clearLut3d.
    return guardedCall(CIC_LOCATION, [&] {
        colorLuts_->clearUserLut();
        lookFile_->clear();
        updateOutputScaling();
        markNodeChanged(10);
        lookCurve_ = refreshLookCurve();
    });
}

int32_t Kelm2ImageCore::getVideoParameters(uint8_t record[kVideoParameterRecordSize]) {
    // The layout is a 32-bit size at byte 0, a 16-bit version at byte 4, two zero bytes, then 19
    // floats from byte 8. All values are copied in host byte order.
    std::memset(record, 0, kVideoParameterRecordSize);
    const uint32_t size = kVideoParameterRecordSize;
    const uint16_t version = 1;
    std::memcpy(record, &size, 4);
    std::memcpy(record + 4, &version, 2);
    for (int i = 0; i < 19; ++i) {
        double v = 0;
        getParameter(kVideoRecordIds[i], v);
        // Each parameter value is narrowed to a 32-bit float.
        const float f = static_cast<float>(v);
        std::memcpy(record + 8 + 4 * i, &f, 4);
    }
    return kCicSuccess;
}

int32_t Kelm2ImageCore::setVideoParameters(const uint8_t record[kVideoParameterRecordSize]) {
    uint32_t size = 0;
    uint16_t version = 0;
    std::memcpy(&size, record, 4);
    std::memcpy(&version, record + 4, 2);
    // The version is checked before the size. Version 0 and version 1 are both accepted.
    if (version > 1) {
        reportError(CIC_LOCATION, "Unknown video parameter metadata version!");
        return kCicUnknownMetadataVersion;
    }
    if (size != kVideoParameterRecordSize) {
        reportError(CIC_LOCATION, "Illegal size of video parameter buffer!");
        return kCicIllegalValue;
    }
    for (int i = 0; i < 19; ++i) {
        float f = 0;
        std::memcpy(&f, record + 8 + 4 * i, 4);
        // The parameters are applied in record order. The first refusal stops the loop, and the
        // earlier parameters keep their new values.
        const int32_t code = setParameter(kVideoRecordIds[i], static_cast<double>(f));
        if (code != kCicSuccess) return code;
    }
    return kCicSuccess;
}

// ---- Look file ----------------------------------------------------------------------------

uint32_t Kelm2ImageCore::computeLookFileSize(bool includeAll) {
    int32_t scale = 0, meshPoints = 0, planar = 0;
    Kelm2LookFile::getLutGeometry(scale, meshPoints, planar);
    const uint32_t n = static_cast<uint32_t>(meshPoints);
    // The size is the fixed part up to the parameters, plus 8 bytes per stored parameter, plus 6
    // bytes per mesh entry when a 3D LUT is set, plus the design data. For 17 mesh points the LUT
    // alone adds 6 × 4913 = 29478 bytes.
    uint32_t size = static_cast<uint32_t>(Kelm2LookFile::kParameterOffset) +
                    8 * static_cast<uint32_t>(countStoredParameters(includeAll));
    if (hasLut3d()) size += 6 * n * n * n;
    return size + lookFile_->getDesignDataLength();
}

void Kelm2ImageCore::writeLookFile(uint8_t* buffer, bool includeAll) { lookFile_->write(buffer, includeAll); }

void Kelm2ImageCore::readLookFile(const uint8_t* buffer, uint32_t size) {
    lookFile_->read(buffer, size);
    DisplayColorSpace* named = lookFile_->getTargetColorSpace();
    // Names are compared here, not pointers. A look file without a colour space, or one naming the
    // current target, changes nothing beyond the read.
    if (!named || targetColorSpace_->nameEquals(named->name(), 0)) return;
    targetColorSpace_ = named;
    targetColorSpaceChanged();
    markNodeChanged(10);
    updateOutputScaling();
    lookCurve_ = refreshLookCurve();
}

int32_t Kelm2ImageCore::getLookFileSize(bool includeAll, uint32_t& size) {
    return guardedCall(CIC_LOCATION, [&] { size = computeLookFileSize(includeAll); });
}

int32_t Kelm2ImageCore::getLookFile(uint8_t* buffer, bool includeAll) {
    return guardedCall(CIC_LOCATION, [&] { writeLookFile(buffer, includeAll); });
}

int32_t Kelm2ImageCore::setLookFile(const uint8_t* buffer, uint32_t size) {
    return guardedCall(CIC_LOCATION, [&] { readLookFile(buffer, size); });
}

int32_t Kelm2ImageCore::setLutDesignData(const uint8_t* data, uint32_t length) {
    return guardedCall(CIC_LOCATION, [&] {
        // Data longer than the limit is refused before the look file is touched.
        if (length > Kelm2LookFile::kMaxDesignDataLength)
            throw CicSignal(kCicIllegalValue, CIC_LOCATION, "Illegal value for length of lut design data!");
        lookFile_->setDesignData(data, length);
    });
}

int32_t Kelm2ImageCore::setLutDesignDataKey(const char* key, uint32_t length) {
    return guardedCall(CIC_LOCATION, [&] { lookFile_->setDesignDataKey(key, length); });
}

Kelm2KelmrawVideoLutHandler& Kelm2ImageCore::rawLutHandler() {
    // The cast fails when the slot holds a handler of another type, for example one set through
    // installHandler. That case gets the same "undefined key" signal.
    auto* h = dynamic_cast<Kelm2KelmrawVideoLutHandler*>(findMetaDataHandler("com.kelm.kelmraw.lut3d"));
    if (!h) throw CicSignal(kCicUnknownAtomKey, CIC_LOCATION, "Undefined meta data atom key for this image core");
    return *h;
}

int32_t Kelm2ImageCore::getLutDesignDataBlock(uint8_t* out) {
    return guardedResult(CIC_LOCATION, [&] { return rawLutHandler().writeDesignData(out); });
}

int32_t Kelm2ImageCore::getLutDesignDataBlockSize(uint32_t& size) {
    return guardedCall(CIC_LOCATION, [&] { size = rawLutHandler().getDesignDataSize(); });
}

int32_t Kelm2ImageCore::setLutDesignDataBlock(const uint8_t* block, uint32_t size) {
    return guardedCall(CIC_LOCATION, [&] { rawLutHandler().readDesignData(block, size); });
}

int32_t Kelm2ImageCore::getLutAtomColorSpaceIndex(const uint8_t* atom, uint32_t size, int32_t& index) {
    return guardedCall(CIC_LOCATION, [&] { index = rawLutHandler().getTargetColorSpaceIndex(atom, size); });
}

uint16_t Kelm2ImageCore::getLutDesignDataKeyLength() {
    uint16_t length = 0;
    lookFile_->getDesignDataKey(length);
    return length;
}

// ---- Colour spaces ------------------------------------------------------------------------

void Kelm2ImageCore::setTargetColorSpaceUnguarded(DisplayColorSpace* space) {
    if (!space) throw CicSignal(kCicIllegalValue, CIC_LOCATION, "Illegal target color space!");
    // A space whose name equals the current target is a no-op, even when it is a different object.
    if (targetColorSpace_->nameEquals(space->name(), 0)) return;
    targetColorSpace_ = space;
    targetColorSpaceChanged();
    markNodeChanged(10);
    updateOutputScaling();
    lookCurve_ = refreshLookCurve();
}

int32_t Kelm2ImageCore::setTargetColorSpace(DisplayColorSpace* space) {
    return guardedCall(CIC_LOCATION, [&] { setTargetColorSpaceUnguarded(space); });
}

int32_t Kelm2ImageCore::setTargetColorSpaceFromLookFile(Kelm2LookFile* lookFile) {
    return guardedCall(CIC_LOCATION, [&] {
        // Only this core's own look file is accepted. Any other pointer is refused before anything
        // changes.
        if (lookFile != lookFile_.get())
            throw CicSignal(kCicIllegalCall, CIC_LOCATION, "Illegal call! Only possible with Look File of this core");
        setTargetColorSpaceUnguarded(lookFile->getTargetColorSpace());
    });
}

int32_t Kelm2ImageCore::convertLut3dToColorSpace0(int32_t meshPoints, const uint16_t* src, bool planar,
                                                  int32_t scale, uint16_t* dst) {
    return guardedCall(CIC_LOCATION, [&] {
        const std::size_t n3 = meshEntries(meshPoints);
        DisplayColorSpace* space0 = colorSpaces_->get(0);
        // When the target already carries the default space's name, the 3 × n³ codes are copied as
        // they are and the scale is not checked.
        if (targetColorSpace_->nameEquals(space0->name(), 0)) {
            std::copy(src, src + 3 * n3, dst);
            return;
        }
        checkPositiveScale(scale);
        ColorConversionFunc conversion(targetColorSpace_, space0);
        conversion.prepare(false);
        // In planar layout the channels are blocks of n³ codes and entry k sits at k. Interleaved,
        // entry k sits at 3k with its channels next to each other.
        const std::size_t step = planar ? 1 : 3;
        const std::size_t channel = planar ? n3 : 1;
        for (std::size_t k = 0; k < n3; ++k) {
            const std::size_t at = k * step;
            double rgb[3];
            // Each code is divided by scale, converted to colour space 0, then clamped and rounded
            // back to a code by toCode.
            conversion.eval(static_cast<double>(src[at]) / scale, static_cast<double>(src[at + channel]) / scale,
                            static_cast<double>(src[at + 2 * channel]) / scale, rgb[0], rgb[1], rgb[2]);
            for (int c = 0; c < 3; ++c) dst[at + c * channel] = toCode(rgb[c], scale);
        }
    });
}

// ---- Utilities ----------------------------------------------------------------------------

int32_t Kelm2ImageCore::downsampleLut33To17(int32_t meshPoints, const uint16_t* src, bool planar, uint16_t* dst) {
    return guardedCall(CIC_LOCATION, [&] {
        if (meshPoints != 33)
            throw CicSignal(kCicIllegalValue, CIC_LOCATION, "illegal value for number of mesh points");
        constexpr std::size_t kSrc = 33 * 33 * 33;
        constexpr std::size_t kDst = 17 * 17 * 17;
        for (std::size_t i = 0; i < 17; ++i)
            for (std::size_t j = 0; j < 17; ++j)
                for (std::size_t k = 0; k < 17; ++k) {
                    // Every second source point is taken without filtering, so index 16 reads
                    // source index 32 and the corners of the cube are kept.
                    const std::size_t s = ((2 * i) * 33 + 2 * j) * 33 + 2 * k;
                    const std::size_t d = (i * 17 + j) * 17 + k;
                    for (std::size_t c = 0; c < 3; ++c) {
                        if (planar)
                            dst[c * kDst + d] = src[c * kSrc + s];
                        else
                            dst[3 * d + c] = src[3 * s + c];
                    }
                }
    });
}

int32_t Kelm2ImageCore::swapLut3dBytes(int32_t meshPoints, const uint16_t* src, uint16_t* dst) {
    return guardedCall(CIC_LOCATION, [&] {
        const std::size_t n = 3 * meshEntries(meshPoints);
        // The two bytes of each 16-bit code are exchanged, so 0x1234 becomes 0x3412.
        for (std::size_t i = 0; i < n; ++i) dst[i] = static_cast<uint16_t>((src[i] >> 8) | (src[i] << 8));
    });
}

int32_t Kelm2ImageCore::luminanceCurveFromLut3d(int32_t meshPoints, const uint16_t* lut, bool planar,
                                                int32_t inScale, int32_t count, uint16_t* out, int32_t outScale) {
    return guardedCall(CIC_LOCATION, [&] {
        const std::size_t n3 = meshEntries(meshPoints);
        checkPositiveScale(inScale);
        const std::size_t n = static_cast<std::size_t>(meshPoints);
        const std::size_t channel = planar ? n3 : 1;
        // The entry (i, i, i) has index i·(n² + n + 1). For n = 17 the step along the grey
        // diagonal is 307 entries, and three times that in interleaved layout.
        const std::size_t diagonal = (planar ? 1 : 3) * (n * (n + 1) + 1);
        auto luma = [&](std::size_t i) {
            const uint16_t* e = lut + i * diagonal;
            // The luminance is a fixed weighted sum of the three channels at a diagonal entry,
            // taken back to the input range by inScale.
            return (0.212639 * e[0] + 0.715169 * e[channel] + 0.072192 * e[2 * channel]) / inScale;
        };
        // A count of 1 samples only the black end. A count of 0 or less writes nothing.
        const double step = count > 1 ? 1.0 / (count - 1) : 0.0;
        double s = 0;
        for (int32_t k = 0; k < count; ++k, s += step) {
            // For 17 points and count 5, k = 2 gives s = 0.5 and p = 8, so the sample is exactly
            // diagonal entry 8.
            const double p = (meshPoints - 1) * s;
            // At s = 1, p equals n − 1, so both indices are capped to keep the last sample inside
            // the table.
            const std::size_t i = std::min(static_cast<std::size_t>(p), n - 1);
            const double f = p - static_cast<double>(i);
            const std::size_t i1 = std::min(i + 1, n - 1);
            const double y = std::clamp((1 - f) * luma(i) + f * luma(i1), 0.0, 1.0);
            // The clamped luminance is scaled by outScale and rounded half up.
            out[k] = static_cast<uint16_t>(static_cast<int32_t>(outScale * y + 0.5));
        }
    });
}

int32_t Kelm2ImageCore::invertOutputValue(double value, int32_t count, const uint16_t* table, int32_t scale,
                                          double& result) {
    return guardedCall(CIC_LOCATION, [&] {
        // At least two entries are needed to form a bracketing pair.
        if (count < 2 || !table) throw CicSignal(kCicIllegalValue, CIC_LOCATION, "illegal size for LUT");
        double x = 0;
        colorLuts_->inverseNormalization(value, x);
        const double c = scale * x;
        double position = 0;
        // Codes at or below the first entry give position 0, and codes above the last give 1. For
        // table {0, 100, 200} and c = 150, i = 1 and the position is (1 + 0.5) / 2 = 0.75.
        if (c <= table[0]) {
            position = 0;
        } else if (c > table[count - 1]) {
            position = 1;
        } else {
            // table[0] < c ≤ table[count − 1]: a pair that brackets c exists.
            for (int32_t i = 0; i + 1 < count; ++i) {
                if (table[i] < c && c <= table[i + 1]) {
                    position = (i + (c - table[i]) / (table[i + 1] - table[i])) / (count - 1);
                    break;
                }
            }
        }
        // The position found along the table is mapped back through the inverse green CDL.
        colorLuts_->inverseGreenCdl(position, result);
    });
}

// ---- Node functions, gains, white balance -------------------------------------------------

LutFunc3D* Kelm2ImageCore::get3dLutFunction(int32_t nodeId) {
    // Only nodes of this core's tables: a core whose tables could not be built has none.
    const auto listed = [nodeId](const std::vector<Node>& table) {
        // The node may appear in either the input or the output node table.
        return std::any_of(table.begin(), table.end(), [nodeId](const Node& n) { return n.id == nodeId; });
    };
    if (!listed(nodes_) && !listed(outputNodes_))
        throw CicSignal(kCicUnknownNode, CIC_LOCATION, withHexId("Unknown node ", nodeId));
    return colorLuts_->getNodeFunction(nodeId);
}

LutFunc3D* Kelm2ImageCore::get3dLutNodeFunction(int32_t nodeId) { return colorLuts_->getNodeFunction(nodeId); }

void Kelm2ImageCore::computeGains(int32_t nodeId, double out[]) {
    // For node 2 the gains are red, 1 for green, and blue, each read after refreshing its
    // parameter.
    if (nodeId == 2) {
        refreshParameter(2004);
        refreshParameter(2005);
        out[0] = parameterValue(2004);
        out[1] = 1.0;
        out[2] = parameterValue(2005);
    } else if (nodeId == 11) {
        const double gain = parameterValue(6001);
        const double offset = parameterValue(6002);
        for (int i = 0; i < 3; ++i) {
            out[i] = gain;
            out[3 + i] = offset;
        }
    }
}

void Kelm2ImageCore::configurationChanged(int32_t) {
    refreshParameter(2003);
    // White balance is recomputed only when a positive temperature is stored. Node 3 is marked
    // changed on every configuration change.
    if (parameterValue(2002) > 0) {
        setWhiteBalanceFromTemperature(parameterValue(2002), parameterValue(2003));
        markNodeChanged(2);
    }
    markNodeChanged(3);
}

void Kelm2ImageCore::setWhiteBalanceFromTemperature(double temperature, double tint) {
    double gainRed = 1, gainBlue = 1;
    gainsFromTemperature(temperature, tint, gainRed, gainBlue);
    storeParameter(2004, gainRed);
    storeParameter(2005, gainBlue);
    storeParameter(2002, temperature);
    // The temperature is stored in both 2002 and 2001 together with the recomputed gains.
    storeParameter(2001, temperature);
}

void Kelm2ImageCore::updateOutputScaling() {
    double gain = 1, offset = 0;
    colorLuts_->updateNormalization(gain, offset);
    storeParameter(6001, gain);
    storeParameter(6002, offset);
    // Node 11 counts as identity only when the gain is exactly 1 and the offset exactly 0.
    setNodeIdentity(11, gain == 1 && offset == 0);
    const LogQ& logQ = colorLuts_->logQ();
    // The legacy view's input range starts at the encoding black and ends at the log encoding's
    // maximum, capped at 1.
    legacyView_->setInputRange(logQ.parameters().encodingBlack, std::min(logQ.maxValue(), 1.0));
}

void Kelm2ImageCore::setExposureIndex(double ei) { colorLuts_->setExposureIndex(ei); }

LutFunc* Kelm2ImageCore::refreshLookCurve() { return colorLuts_->refreshLookCurve(); }

}  // namespace CameraImageCore
