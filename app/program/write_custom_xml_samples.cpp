// Build step: writes the four built-in selection sets as files into the folder named by
// the one argument (created when missing), which the selection library shows as its
// demonstration folder. Exits 1 with the reason on standard error when a file cannot be
// written.
#include "extraction/builtin_selection_sets.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_custom_xml_samples FOLDER\n");
        return 1;
    }
    const std::string folder = argv[1];
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "cannot create %s: %s\n", folder.c_str(), std::strerror(errno));
        return 1;
    }
    struct Sample {
        const char* file;
        const char* xml;
    };
    const Sample samples[] = {
        {"AllMetadata.xml", allMetadataStripSetXml},
        {"BasicMetadata.xml", basicMetadataStripSetXml},
        {"UnwantedForMelda.xml", unwantedForMeldaStripSetXml},
        {"UnwantedForTarvoDuvo.xml", unwantedForTarvoDuvoStripSetXml},
    };
    for (const Sample& sample : samples) {
        const std::string path = folder + "/" + sample.file;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << sample.xml;
        out.close();
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
