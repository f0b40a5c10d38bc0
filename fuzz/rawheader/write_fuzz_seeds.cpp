// Writes the seed inputs of the frame readers' fuzz entry points: one valid file of every
// layout the readers take, made by the fixture builders.
//
//   write_fuzz_seeds FOLDER     (the folder is created when missing)
#include "testing/reader_samples.h"
#include "testing/temp_dir.h"

#include <exception>
#include <filesystem>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: write_fuzz_seeds FOLDER\n";
        return 1;
    }
    try {
        std::filesystem::create_directories(argv[1]);
        for (const fixtures::ReaderSample& sample : fixtures::readerSamples())
            fixtures::writeFile(std::string(argv[1]) + "/" + sample.name, sample.bytes);
    } catch (const std::exception& e) {
        std::cerr << "write_fuzz_seeds: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
