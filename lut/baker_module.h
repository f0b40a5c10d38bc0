// The colour pipeline library's baker, loaded on first use.
//
// The library and what it needs (YAML, expat, ...) hold more symbols than all the rest of
// the console program: binding them at every start costs a run that exports no LUT more than
// its work. So the code that calls the library is a module of its own (lut/baker/), which
// bakerModule() loads with dlopen the first time a LUT is baked or the baker's formats are
// listed, and keeps for the rest of the process.
//
// bakerModule() never throws: when the module cannot be loaded (missing, damaged, a library
// it needs is missing), it gives null and bakerModuleError() the loader's reason, and every
// later call gives the same (see platform/loadable_module.h).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// What the module offers. Each function may throw std::exception with the library's reason.
struct BakerModule {
    // The baker's formats, as (format name, file extension) pairs; a null name is skipped.
    std::vector<std::pair<std::string, std::string>> (*formats)();
    // Bakes the cube `cube` (3 x n^3 floats, the blue index running fastest) with best
    // interpolation in `format` into `out`, as a configuration that turns "RawInput" into
    // "ProcessedOutput" through it, with a cube of `n` points.
    void (*bake)(const float* cube, uint64_t n, const std::string& format, std::ostream& out);
    // Drops the library's caches.
    void (*clearCaches)();
};

// The name of the module's table (a BakerModule), which it exports.
inline constexpr const char* kBakerModuleSymbol = "ferrule_baker_module";

const BakerModule* bakerModule();
std::string bakerModuleError();

// Tests only: the module file loaded from here on, in place of the built one (empty: the
// built one again). Resets what an earlier load found (a loaded module stays loaded).
void setBakerModulePathForTesting(const std::string& path);
