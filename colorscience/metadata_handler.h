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

// The base of the 3D LUT atom handlers. The core asks it, after a read, for the colour space
// the atom named, and tells it before a size or write request whether the atom is to be
// rendered for the default colour space.
class Kelm2LutHandler : public Kelm2MetaDataHandler {
public:
    using Kelm2MetaDataHandler::Kelm2MetaDataHandler;
    virtual void setUseDefaultColorSpace(bool useDefault) = 0;
    // The colour space of the last atom read or handed over by setColorSpace; may be null.
    virtual DisplayColorSpace* getColorSpace() const = 0;
};

}  // namespace CameraImageCore
