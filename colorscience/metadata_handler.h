// The handler interface of the metadata atoms that carry a look inside clips. The look-aware
// image core owns one handler per atom family in fixed slots (Kelm2ImageCore::HandlerSlot),
// chooses the handler from the atom's key, and calls it to read an atom into core state or to
// write core state as an atom.
//
// A handler keeps a non-owning pointer to the core that created it and reaches the core's
// look file and colour-space table through it.
#pragma once

#include <cstdint>

namespace CameraImageCore {

class DisplayColorSpace;
class Kelm2ImageCore;

class Kelm2MetaDataHandler {
public:
    explicit Kelm2MetaDataHandler(Kelm2ImageCore* core) : core_(core) {}
    virtual ~Kelm2MetaDataHandler() = default;
    Kelm2MetaDataHandler(const Kelm2MetaDataHandler&) = delete;
    Kelm2MetaDataHandler& operator=(const Kelm2MetaDataHandler&) = delete;

    // Writes the atom into a buffer of atomSize() bytes.
    virtual void write(uint8_t* buffer) = 0;
    // Validates an atom and applies it to the core. size is the number of bytes the caller
    // holds at buffer; every read stays inside it, and 0 is an empty atom. Failures raise
    // CicSignals; the core then resets the handler.
    virtual void read(const uint8_t* buffer, uint32_t size) = 0;
    // Puts everything the atom carries back to its default.
    virtual void reset() = 0;
    // The size of the atom's fixed part.
    virtual uint32_t headerSize() = 0;
    // The total size that write produces.
    virtual uint32_t atomSize() { return headerSize(); }

    // Called by the core whenever its target colour space changes (and at construction);
    // handlers that carry a colour space take it over. Nothing by default.
    virtual void setColorSpace(DisplayColorSpace* /*space*/) {}
    // Called by the core with 1 while its target is colour space 0, else 2; handlers whose
    // atom version follows the target take it over. Nothing by default.
    virtual void setVersion(uint16_t /*version*/) {}

    Kelm2ImageCore* core() const { return core_; }

protected:
    Kelm2ImageCore* core_;
};

// The base of the 3D LUT atom handlers: the atom header (size, maker id, version, scale,
// output gain and offset, mesh points, colour-space name), big-endian. The core asks it,
// after a read, for the colour space the atom named, and tells it before a size or write
// request whether the atom is to be rendered for the default colour space.
class Kelm2LutHandler : public Kelm2MetaDataHandler {
public:
    static constexpr uint32_t kManufacturerId = 0x4B4C4F4B;
    static constexpr uint16_t kVersion = 1;
    static constexpr uint32_t kScale = 65535;
    static constexpr uint16_t kMeshPoints = 33;

    explicit Kelm2LutHandler(Kelm2ImageCore* core);

    // The header alone.
    void write(uint8_t* buffer) override;
    // The header checks; the atom's colour space becomes the core's target.
    void read(const uint8_t* buffer, uint32_t size) override;
    // The target colour space back to colour space 0.
    void reset() override;
    // 28 + the name length rounded up to 4.
    uint32_t headerSize() override;
    // The header and the samples, rounded up to 4.
    uint32_t atomSize() override;
    void setColorSpace(DisplayColorSpace* space) override;
    virtual void setUseDefaultColorSpace(bool useDefault) { useDefault_ = useDefault; }
    // The colour space of the last atom read or handed over by setColorSpace; may be null.
    virtual DisplayColorSpace* getColorSpace() const { return colorSpace_; }

protected:
    // The name written and counted: colour space 0's with the use-default flag, else the
    // handler's.
    DisplayColorSpace* nameSpace() const;
    // The header checks of read; returns the header size.
    uint32_t readHeader(const uint8_t* buffer, uint32_t size);
    // Writes the header and the samples of a LUT node, all atomSize() bytes.
    void writeLut(uint8_t* buffer, int32_t node);

    DisplayColorSpace* colorSpace_ = nullptr;
    bool useDefault_ = false;
    uint32_t headerSize_ = 0;
};

}  // namespace CameraImageCore
