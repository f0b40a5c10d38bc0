// OpenExrUtil: the themed entries of one OpenEXR frame, read from its header.
//
// The extraction engine creates one reader per frame file, calls readMetadata once and
// destroys it. Only the header is read, never pixel data; single-part files and the first
// part of multi-part files are read, whatever their compression. Every header attribute
// goes, with its exact name and one of seven value types, through ExrAttributeMapping
// (exr_attribute_mapping.h); other types are skipped. A header (of any part) whose attributes'
// sizes disagree with the file or the library's reading, or that holds more attributes than
// openexr_limits::kMaxHeaderAttributes (openexr/limits.h), is refused before the library reads it.
//
// This is the only place besides the XMP mapping that uses the OpenEXR library: what it
// throws is caught here and leaves as OpenExrError with the library's reason.
#pragma once

#include "extraction/metadata_interface.h"
#include "foundation/metadata_theme.h"

#include <memory>
#include <stdexcept>
#include <string>

struct ExrModule;
struct ExrParsedHeader;
class ExrMappingStart;

// A frame file that could not be read as OpenEXR (cannot be opened, is no OpenEXR file, has
// a damaged header); what() is the reason.
class OpenExrError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class OpenExrUtil {
public:
    // Stores the path and the owner (not owned; its debug and QuickTime-key flags are read
    // and its log receives the debug texts). Opens nothing.
    OpenExrUtil(std::string path, MetaDataInterface* owner);
    // The same over `descriptor`, the file at `path` already open for reading: the reader
    // owns it from here on and closes it.
    OpenExrUtil(std::string path, int descriptor, MetaDataInterface* owner);
    // The same over the header of the file at `path` as the module's parseHeader read it
    // ahead (with the owner's debug flag), which gives the same themes, texts and errors.
    OpenExrUtil(std::string path, std::shared_ptr<ExrParsedHeader> parsed, MetaDataInterface* owner);
    virtual ~OpenExrUtil();
    OpenExrUtil(const OpenExrUtil&) = delete;
    OpenExrUtil& operator=(const OpenExrUtil&) = delete;

    // Reads the header and adds eleven themes to `themes`: a "Time Code" theme (a copy of
    // "Master TC") at the front and ten themes at the back (see ExrAttributeMapping::finish).
    // With the owner's debug flag, logs at level 1 "Exr: <path>[ (incomplete)] version: <v>,
    // flags 0x<f>\n" and " Key: <name>\n" per attribute. Returns true; throws OpenExrError
    // when the file cannot be read, leaving `themes` unchanged.
    // `spent`, when given, holds themes of an earlier frame that are no longer needed: the new
    // themes take over their memory (and take them out of it).
    bool readMetadata(MetaData& themes, MetaData* spent = nullptr);

    // readMetadata over a header the loaded module's parseHeader (`library`) read without
    // debug, with no owner: the same themes and OpenExrError, with `showKeys` for the
    // owner's QuickTime-key flag; logs nothing. Any thread may call it, one per header.
    // `start`, when given, leaves out the entries it omits (see ExrMappingStart).
    static void mapParsedHeader(const ExrModule& library, ExrParsedHeader& parsed, bool showKeys, MetaData& themes,
                                MetaData* spent, const ExrMappingStart* start = nullptr);

private:
    std::string mPath;
    MetaDataInterface* mOwner;
    int mDescriptor = -1;  // owned until the stream takes it
    std::shared_ptr<ExrParsedHeader> mParsed;
};
