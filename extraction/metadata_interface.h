// MetaDataInterface: what a clip reader sees of its owner.
//
// The QuickTime, MXF and OpenEXR readers get their owner (the extraction engine, or a
// short-lived owner of a GUI helper) as a pointer to this interface. Through it they log,
// report frame progress, ask for the frame range of their clip, report the clip's look
// target colour space and strip their themes with a named selection set, and read three of
// its settings; a reader that writes files of its clip reports them. Every default body does
// nothing, except prepareRange, which gives the whole clip, the getters, which give neutral
// values (debug off, QuickTime keys off, every sound channel), and outputWritten, which lets
// every output go on.
#pragma once

#include "foundation/created_file.h"
#include "foundation/metadata_theme.h"

#include <cstdint>
#include <string>
#include <vector>

class MetaDataInterface {
public:
    virtual ~MetaDataInterface() = default;

    // Strips the themes with the selection set registered under `name`.
    virtual void applySelectionSet(std::vector<MetaDataTheme>& themes, const std::string& name) {}

    // The frame range [*first, *end) to process of a clip of `count` frames.
    virtual void prepareRange(int32_t* first, int32_t* end, int32_t count) {
        *first = 0;
        *end = count;
    }

    virtual void setLookTargetColorSpace(const std::string& name) {}

    // Levels: 1 information, 2 notice, 3 warning, 4 error. The text carries its own line end.
    virtual void log(int32_t level, const std::string& text) {}

    virtual void reportFrameIndex(int32_t* index) {}

    // Debug mode: readers add their debug texts and attributes.
    virtual bool isDebug() const { return false; }
    // The QuickTime-key flag: with it, readers also key the entries they key only on request
    // (the OpenEXR frame lines).
    virtual bool isShowQuickTimeKeys() const { return false; }
    // Bit i selects sound channel i + 1.
    virtual int32_t audioChannelMask() const { return -1; }

    // A file of the clip that the reader created (a copy of it: the reader's own removal of a
    // partial file and the owner's are one), and bytes it wrote to one. False when the clip's
    // outputs have passed their bound: the reader then stops writing and removes the file it
    // was writing.
    virtual void outputCreated(const foundation::CreatedFile& file) {}
    virtual bool outputWritten(uint64_t bytes) { return true; }
};
