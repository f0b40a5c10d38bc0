/*
 * Loads the baker module once per process on first request and hands out its exported table, its
 * load error, or a test path override.
 */
#include "lut/baker_module.h"

#include "platform/loadable_module.h"

namespace {

platform::LoadableModule& module() {
    static platform::LoadableModule loaded(FERRULE_BAKER_MODULE_PATH, "the LUT baker", kBakerModuleSymbol);
    return loaded;
}

}  // namespace

const BakerModule* bakerModule() {
    return static_cast<const BakerModule*>(module().table());
}

std::string bakerModuleError() {
    return module().error();
}

void setBakerModulePathForTesting(const std::string& path) {
    module().setPathForTesting(path);
}
