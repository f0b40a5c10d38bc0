// The look-aware image core: the colour LUT nodes that realise the CDL, saturation, video
// look and user 3D LUT stages, the table of display colour spaces with the look's target
// colour space, the legacy and log views, the binary look file, and the slots of the seven
// metadata-atom handlers through which a clip's look enters the core. Still abstract; the
// no-camera core is the concrete one.
//
// Public operations follow the library's error convention (cic_signal.h). A user 3D LUT set
// with setLut3d is held by reference: its owner (a handler, the look file, or the caller)
// keeps the table alive until the LUT is cleared or replaced. Design data is copied.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "colorscience/camera_image_core.h"
#include "colorscience/color_luts.h"
#include "colorscience/color_spaces.h"
#include "colorscience/look_file.h"
#include "colorscience/metadata_handler.h"

namespace CameraImageCore {

class Kelm2KelmrawVideoLutHandler;

class Kelm2ImageCore : public CameraImageCore {
public:
    // The handler slots, in field order.
    enum HandlerSlot : int32_t {
        kLookParamHandler = 0,
        kVideoLutHandler,
        kVideoCdlLutHandler,
        kCdlParamHandler,
        kLookFileInfoHandler,
        kLookParamV2Handler,
        kKelmrawVideoLutHandler,
        kHandlerSlotCount,
    };

    // One row of the atom key table.
    struct AtomKey {
        const char* key;
        HandlerSlot slot;
    };
    static const std::array<AtomKey, 10> kAtomKeys;
    // The size of the video parameter record.
    static constexpr uint32_t kVideoParameterRecordSize = 84;

    Kelm2ImageCore(int32_t configurationCount, int32_t pipelineType, const LogQParameters& encodingParameters);
    ~Kelm2ImageCore() override;

    // ---- Metadata atoms ----------------------------------------------------------------
    // size is the number of bytes at data (0: an empty atom). A failed read resets the
    // handler of the key. Unknown key 13 "Unknown meta data atom key"; a known key whose
    // slot is empty 13 "Undefined meta data atom key for this image core".
    int32_t setMetaDataAtom(const char* key, const uint8_t* data, uint32_t size);
    int32_t getMetaDataAtomSize(const char* key, uint32_t& size);
    int32_t getMetaDataAtom(const char* key, uint8_t* buffer);
    int32_t resetMetaDataAtom(const char* key);
    int32_t resetAllMetaDataAtoms();

    // ---- Look and 3D LUT ---------------------------------------------------------------
    bool hasLut3d() const { return colorLuts_->hasUserLut(); }
    // Node 10 only (4 "Unknown node <id>" outside the node table, 4 "Unknown 3dlut node" for
    // other 3D LUT nodes). The table is held by reference, see above.
    int32_t setLut3d(int32_t nodeId, int32_t meshPoints, const uint16_t* table, bool planar, int32_t scale);
    int32_t clearLut3d(int32_t nodeId);
    int32_t getLut3dFormat(int32_t& scale, int32_t& meshPoints, int32_t& planar) const;
    // Require a node of the node table; no limit on mesh points or scale.
    int32_t get3dLutNode(int32_t nodeId, int32_t meshPoints, double out[], bool planar);
    int32_t get3dLutNodeInt(int32_t nodeId, int32_t meshPoints, uint16_t out[], bool planar, int32_t scale,
                            bool coarse);
    // Every look parameter to its default, the user LUT dropped, the look file cleared.
    int32_t resetLook();
    // The 84-byte record of the video look parameters, in native byte order.
    int32_t getVideoParameters(uint8_t record[kVideoParameterRecordSize]);
    // Version above 1: 14; size field other than 84: 3; then the nineteen values in record
    // order, stopping at the first failure.
    int32_t setVideoParameters(const uint8_t record[kVideoParameterRecordSize]);

    // ---- Look file ---------------------------------------------------------------------
    int32_t getLookFileSize(bool includeAll, uint32_t& size);
    // The buffer holds getLookFileSize bytes for the same includeAll.
    int32_t getLookFile(uint8_t* buffer, bool includeAll);
    int32_t setLookFile(const uint8_t* buffer, uint32_t size);
    Kelm2LookFile* getLookFileObject() { return lookFile_.get(); }
    // At most 65472 bytes, else 3; the bytes are copied.
    int32_t setLutDesignData(const uint8_t* data, uint32_t length);
    int32_t setLutDesignDataKey(const char* key, uint32_t length);
    const uint8_t* getLutDesignData() const { return lookFile_->getDesignData(); }
    uint32_t getLutDesignDataLength() const { return lookFile_->getDesignDataLength(); }
    const char* getLutDesignDataKey(uint16_t& length) { return lookFile_->getDesignDataKey(length); }
    uint16_t getLutDesignDataKeyLength();
    // The raw-header LUT atom's design block (64-byte key, then the design data or the video
    // parameter block) and its colour-space lookup; 13 when this core has no raw-header
    // handler. The block written holds getLutDesignDataBlockSize bytes (6: a user LUT
    // without design data). The atom of getLutAtomColorSpaceIndex holds size bytes.
    int32_t getLutDesignDataBlock(uint8_t* out);
    int32_t getLutDesignDataBlockSize(uint32_t& size);
    int32_t setLutDesignDataBlock(const uint8_t* block, uint32_t size);
    int32_t getLutAtomColorSpaceIndex(const uint8_t* atom, uint32_t size, int32_t& index);

    // ---- Colour spaces -----------------------------------------------------------------
    // Null outside 0 … 7.
    DisplayColorSpace* getColorSpace(int32_t index) const { return colorSpaces_->get(index); }
    DisplayColorSpace* getTargetColorSpace() const { return targetColorSpace_; }
    bool isTargetColorSpaceSdr() const { return !targetColorSpace_->isHdr(); }
    int32_t setTargetColorSpace(DisplayColorSpace* space);
    // Only this core's own look file: else 18.
    int32_t setTargetColorSpaceFromLookFile(Kelm2LookFile* lookFile);
    // src/scale converted from the target to colour space 0, clamped, ·scale, +0.5, truncated;
    // a copy when the target is colour space 0.
    int32_t convertLut3dToColorSpace0(int32_t meshPoints, const uint16_t* src, bool planar, int32_t scale,
                                      uint16_t* dst);

    // ---- Utilities on caller tables ----------------------------------------------------
    // Only 33 mesh points (else 3): every second mesh point of each axis.
    int32_t downsampleLut33To17(int32_t meshPoints, const uint16_t* src, bool planar, uint16_t* dst);
    int32_t swapLut3dBytes(int32_t meshPoints, const uint16_t* src, uint16_t* dst);
    // The neutral axis of a 16-bit 3D LUT as a luma curve of count entries.
    int32_t luminanceCurveFromLut3d(int32_t meshPoints, const uint16_t* lut, bool planar, int32_t inScale,
                                    int32_t count, uint16_t* out, int32_t outScale);
    // An output code value back through the output gain and offset, the look curve table and
    // the green CDL. count must be at least 2 (else 3).
    int32_t invertOutputValue(double value, int32_t count, const uint16_t* table, int32_t scale, double& result);

    // The function of a 3D LUT node (10, 12, 13, 14, 15); valid until the next node request.
    virtual LutFunc3D* get3dLutNodeFunction(int32_t nodeId);
    Kelm2ColorLuts& getColorLuts() { return *colorLuts_; }
    TarvoLegacyView& getLegacyView() { return *legacyView_; }
    LogqView& getLogView() { return *logView_; }
    Kelm2MetaDataHandler* getHandler(HandlerSlot slot) const { return handlers_[slot].get(); }

protected:
    LutFunc3D* get3dLutFunction(int32_t nodeId) override;
    void computeGains(int32_t nodeId, double out[]) override;
    void parameterChanged(Parameter&, double) override {}
    void configurationChanged(int32_t index) override;

    virtual void targetColorSpaceChanged();
    virtual void readMetaDataAtom(const char* key, const uint8_t* data, uint32_t size);
    virtual uint32_t getMetaDataAtomSize(const char* key);
    virtual void writeMetaDataAtom(const char* key, uint8_t* buffer);
    virtual void readLookFile(const uint8_t* buffer, uint32_t size);
    virtual uint32_t computeLookFileSize(bool includeAll);
    virtual void writeLookFile(uint8_t* buffer, bool includeAll);
    virtual void setExposureIndex(double ei);
    virtual void lookHook() = 0;
    virtual LutFunc* refreshLookCurve();

    // The handler of a key (13 for an unknown key or an empty slot).
    Kelm2MetaDataHandler* findMetaDataHandler(const char* key);
    // Puts a handler into its slot (replacing and deleting an earlier one) and hands it the
    // current target colour space.
    void installHandler(HandlerSlot slot, std::unique_ptr<Kelm2MetaDataHandler> handler);
    // Gains, temperature into 2004, 2005, 2002 and 2001, without notifications.
    void setWhiteBalanceFromTemperature(double temperature, double tint);
    // The normalising gain and offset into 6001 and 6002, node 11's identity, the legacy
    // view's input range.
    void updateOutputScaling();
    void setTargetColorSpaceUnguarded(DisplayColorSpace* space);
    // Stores a value without range test or notification.
    void storeParameter(int32_t id, double value) { findParameter(id).value = value; }
    double parameterValue(int32_t id) { return findParameter(id).value; }

    // Declared so that what refers to the colour-space table goes before it.
    std::unique_ptr<ColorSpaces> colorSpaces_;
    std::unique_ptr<TarvoLegacyView> legacyView_;
    std::unique_ptr<LogqView> logView_;
    std::unique_ptr<Kelm2ColorLuts> colorLuts_;
    DisplayColorSpace* targetColorSpace_ = nullptr;
    std::unique_ptr<Kelm2LookFile> lookFile_;
    std::array<std::unique_ptr<Kelm2MetaDataHandler>, kHandlerSlotCount> handlers_;
    LutFunc* lookCurve_ = nullptr;

private:
    void passTargetToHandlers();
    Kelm2KelmrawVideoLutHandler& rawLutHandler();
};

}  // namespace CameraImageCore
