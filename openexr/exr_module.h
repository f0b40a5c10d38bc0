// The OpenEXR library, loaded on first use.
//
// The library and its companions (Iex, Imath, IlmThread) bind thousands of symbols at every
// start of a program linked with them, a cost out of proportion to a run that reads no
// OpenEXR frame. So the code that calls the library is a module of its own
// (openexr/module/), which exrModule() loads with dlopen the first time it is needed and
// keeps for the rest of the process.
//
// exrModule() never throws: when the module cannot be loaded it gives null and
// exrModuleError() the loader's reason, and every later call gives the same (see
// platform/loadable_module.h).
#pragma once

#include "openexr/exr_attribute_mapping.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Called with each header attribute's name and, for the seven value types the mapping knows,
// its value (texts point into the header and live for the call only).
using ExrAttributeSink = std::function<void(const char* name, const std::optional<ExrValue>& value)>;

// A frame's header read and parsed by ExrModule::parseHeader, not yet handed over.
struct ExrParsedHeader;

struct ExrModule {
    // Reads the header of the frame file at `path` (through `descriptor`, the file open for
    // reading, which it takes over and closes; -1: it opens `path` itself): single-part files
    // and the first part of multi-part files. Returns the reason when the file cannot be read
    // as OpenEXR (and calls nothing), else empty after calling `opened` (with `debug` only:
    // "Exr: <path>[ (incomplete)] version: <v>, flags 0x<f>\n") and then `attribute` for
    // every attribute in the header's order. Throws nothing.
    std::string (*readHeader)(const std::string& path, int descriptor, bool debug,
                              const std::function<void(const std::string&)>& opened, const ExrAttributeSink& attribute);
    // The library's rational approximation of `value`.
    void (*floatToRational)(double value, int32_t& numerator, uint32_t& denominator);
    // readHeader in two halves, so that a thread may read and parse the next frames ahead:
    // parseHeader does all that comes before the calls (on any thread, the descriptor
    // taken over as readHeader takes it, nothing called; never null; throws only
    // std::bad_alloc, when there is no memory for the header);
    // deliverHeader then returns and calls exactly what readHeader would, on the caller's
    // thread. freeHeader frees one, delivered or not (null: nothing).
    ExrParsedHeader* (*parseHeader)(const std::string& path, int descriptor, bool debug);
    std::string (*deliverHeader)(ExrParsedHeader* header, const std::function<void(const std::string&)>& opened,
                                 const ExrAttributeSink& attribute);
    void (*freeHeader)(ExrParsedHeader* header);
};

// The name of the module's table (an ExrModule), which it exports.
inline constexpr const char* kExrModuleSymbol = "ferrule_exr_module";

const ExrModule* exrModule();
std::string exrModuleError();

// Tests only: the module file loaded from here on, in place of the built one (empty: the
// built one again). Resets what an earlier load found (a loaded module stays loaded).
void setExrModulePathForTesting(const std::string& path);
