// The LUT baker module (see lut/baker_module.h): the only code that calls the colour
// pipeline library, loaded by the console and GUI programs when a LUT is baked or the
// baker's formats are listed.
#include "lut/baker_module.h"

#include <OpenColorIO/OpenColorIO.h>

namespace OCIO = OCIO_NAMESPACE;

namespace {

// Names of the two colour spaces in the bake's throwaway configuration; the baker converts from
// the first to the second.
constexpr const char* kInputSpace = "RawInput";
constexpr const char* kTargetSpace = "ProcessedOutput";

// Lists each format the library's baker reports, skipping unnamed entries and giving an empty
// extension where none is reported.
std::vector<std::pair<std::string, std::string>> formats() {
    std::vector<std::pair<std::string, std::string>> out;
    const int count = OCIO::Baker::getNumFormats();
    for (int i = 0; i < count; ++i) {
        const char* name = OCIO::Baker::getFormatNameByIndex(i);
        const char* ext = OCIO::Baker::getFormatExtensionByIndex(i);
        if (name == nullptr) continue;
        out.emplace_back(name, ext != nullptr ? ext : "");
    }
    return out;
}

void bake(const float* cube, uint64_t n, const std::string& format, std::ostream& out) {
    // The cube is read in i, j, k order with k running fastest, three floats per point, so it must
    // hold 3 * n^3 values; for n = 2 that is 24 floats.
    OCIO::Lut3DTransformRcPtr lut = OCIO::Lut3DTransform::Create(static_cast<unsigned long>(n));
    lut->setInterpolation(OCIO::INTERP_BEST);
    const float* v = cube;
    for (uint64_t i = 0; i < n; ++i)
        for (uint64_t j = 0; j < n; ++j)
            for (uint64_t k = 0; k < n; ++k, v += 3)
                lut->setValue(static_cast<unsigned long>(i), static_cast<unsigned long>(j),
                              static_cast<unsigned long>(k), v[0], v[1], v[2]);
    OCIO::GroupTransformRcPtr transform = OCIO::GroupTransform::Create();
    transform->appendTransform(lut);

    // The fresh configuration holds only the two spaces: the input has no transform, and the
    // target reaches its values through the LUT applied from the reference, so baking input to
    // target samples the LUT alone.
    OCIO::ConfigRcPtr config = OCIO::Config::Create();
    OCIO::ColorSpaceRcPtr input = OCIO::ColorSpace::Create();
    input->setName(kInputSpace);
    config->addColorSpace(input);
    OCIO::ColorSpaceRcPtr target = OCIO::ColorSpace::Create();
    target->setName(kTargetSpace);
    target->setTransform(transform, OCIO::COLORSPACE_DIR_FROM_REFERENCE);
    config->addColorSpace(target);

    OCIO::BakerRcPtr baker = OCIO::Baker::Create();
    baker->setConfig(config);
    baker->setFormat(format.c_str());
    baker->setInputSpace(kInputSpace);
    // Empty shaper and looks leave the cube as the only step.
    baker->setShaperSpace("");
    baker->setLooks("");
    baker->setTargetSpace(kTargetSpace);
    baker->setCubeSize(static_cast<int>(n));
    baker->bake(out);
}

void clearCaches() { OCIO::ClearAllCaches(); }

}  // namespace

// Exported unmangled under kBakerModuleSymbol, the name the loader looks up.
extern "C" __attribute__((visibility("default"))) const BakerModule ferrule_baker_module{formats, bake, clearCaches};
