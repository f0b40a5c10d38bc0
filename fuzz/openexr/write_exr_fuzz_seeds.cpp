// Writes the seed inputs of the OpenEXR header reader's fuzz entry point, made by the
// fixture writer: every mapped attribute, a plain frame, a two-part frame and an unfinished
// frame.
//
//   write_exr_fuzz_seeds FOLDER     (the folder is created when missing)
#include "testing/exr_files.h"
#include "testing/temp_dir.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: write_exr_fuzz_seeds FOLDER\n";
        return 1;
    }
    try {
        const std::string folder = argv[1];
        std::filesystem::create_directories(folder);
        fixtures::writeFile(folder + "/every_attribute.exr", fixtures::everyMappedExrAttribute().bytes());
        fixtures::writeFile(folder + "/plain.exr", fixtures::ExrFrameBuilder().bytes());
        fixtures::writeFile(folder + "/two_parts.exr", fixtures::ExrFrameBuilder().text("reelName", "A001").parts(2).bytes());
        fixtures::ExrFrameBuilder unfinished;
        unfinished.dataWindow(0, 0, 0, 3);
        fixtures::writeFile(folder + "/unfinished.exr", unfinished.unfinishedBytes());
    } catch (const std::exception& e) {
        std::cerr << "write_exr_fuzz_seeds: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
