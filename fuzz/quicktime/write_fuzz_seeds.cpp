// Writes the seed inputs of the QuickTime fuzz entry points, made by the clip builder:
// whole clips into FOLDER/clips and their movie atoms into FOLDER/moov.
//
//   quicktime_write_fuzz_seeds FOLDER     (the folders are created when missing)
#include "testing/quicktime_clip_builder.h"
#include "testing/temp_dir.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: quicktime_write_fuzz_seeds FOLDER\n";
        return 1;
    }
    try {
        const std::string folder = argv[1];
        std::filesystem::create_directories(folder + "/clips");
        std::filesystem::create_directories(folder + "/moov");
        for (const fixtures::ReaderSample& sample : fixtures::quicktimeSamples())
            fixtures::writeFile(folder + "/clips/" + sample.name, sample.bytes);
        for (const fixtures::ReaderSample& sample : fixtures::quicktimeMoovSamples())
            fixtures::writeFile(folder + "/moov/" + sample.name, sample.bytes);
    } catch (const std::exception& e) {
        std::cerr << "quicktime_write_fuzz_seeds: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
