/*
 * Keeps one process-wide loader for the OpenEXR module, through which the table, its error text
 * and the test path all go.
 */
#include "openexr/exr_module.h"

#include "platform/loadable_module.h"

namespace {

platform::LoadableModule& module() {
    // Constructed on the first call of any function below, once per process, and thread-safely, as
    // C++ does for function-local statics.
    static platform::LoadableModule loaded(FERRULE_EXR_MODULE_PATH, "the OpenEXR module", kExrModuleSymbol);
    return loaded;
}

}  // namespace

const ExrModule* exrModule() {
    return static_cast<const ExrModule*>(module().table());
}

std::string exrModuleError() {
    return module().error();
}

void setExrModulePathForTesting(const std::string& path) {
    module().setPathForTesting(path);
}
