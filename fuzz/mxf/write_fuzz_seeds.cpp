// Writes the seed inputs of the generic MXF fuzz entry point: clips from the generic MXF
// fixture (static document, aligned and straddling items, a cut-short last item), and the
// aligned clip with a static document that nests 300 elements after its keys, past the 256
// levels the XML reader takes (the parser recurses once per level: 45,000 ran it out of
// stack; such a document is now refused before parsing).
//
//   mxf_write_fuzz_seeds FOLDER
#include "testing/generic_mxf_file.h"
#include "testing/temp_dir.h"

#include <filesystem>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: mxf_write_fuzz_seeds FOLDER\n";
        return 1;
    }
    const std::string folder = argv[1];
    std::filesystem::create_directories(folder);
    const std::string document = fixtures::staticXmlDocument({{"com.kelm.camera.DynamicMetadataVersion", "3"},
                                                              {"com.kelm.camera.ReelName", "A001"},
                                                              {"com.kelm.camera.FramelineRect1A.Left", "12px"}});
    struct Seed {
        const char* name;
        fixtures::GenericMxfLayout layout;
    };
    fixtures::GenericMxfLayout aligned;
    aligned.junkPrefix = 40;
    aligned.xml = document;
    aligned.frames = fixtures::evenlySpacedFrames(1024, 512, 4);
    fixtures::GenericMxfLayout straddling = aligned;
    straddling.xmlOffset = 120;
    straddling.xmlFinalNul = false;
    straddling.frames = fixtures::evenlySpacedFrames(1024 + 250, 512, 3);
    fixtures::GenericMxfLayout cut = aligned;
    cut.cutLastItem = 100;
    fixtures::GenericMxfLayout longLength = aligned;
    longLength.xmlStatedLength = 0xFFFFFF;
    fixtures::GenericMxfLayout deep = aligned;
    deep.xml = fixtures::staticXmlDocument(
        {{"com.kelm.camera.DynamicMetadataVersion", "3"}, {"com.kelm.camera.ReelName", "A001"}}, 300);
    deep.frames = fixtures::evenlySpacedFrames((deep.xml->size() / 1024 + 1) * 1024, 512, 4);
    const Seed seeds[] = {{"aligned.mxf", aligned},
                          {"straddling.mxf", straddling},
                          {"cut.mxf", cut},
                          {"long_length.mxf", longLength},
                          {"deep_static_xml.mxf", deep}};
    try {
        for (const Seed& seed : seeds)
            fixtures::writeFile(folder + "/" + seed.name, fixtures::buildGenericMxfFile(seed.layout));
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
