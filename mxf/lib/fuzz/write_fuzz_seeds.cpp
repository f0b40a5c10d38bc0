// Writes the seed inputs of the KLV fuzz entry: the KLV fragments of the fixture builder.
//
//   mxf_lib_write_fuzz_seeds FOLDER     (the folder is created when missing)
#include "testing/mxf/klv_samples.h"

#include <filesystem>
#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: mxf_lib_write_fuzz_seeds FOLDER\n";
        return 1;
    }
    std::error_code error;
    std::filesystem::create_directories(argv[1], error);
    for (const fixtures::klv::Sample& sample : fixtures::klv::klvSamples()) {
        std::ofstream out(std::string(argv[1]) + "/" + sample.name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(sample.bytes.data()), static_cast<std::streamsize>(sample.bytes.size()));
        if (!out) {
            std::cerr << "mxf_lib_write_fuzz_seeds: cannot write " << sample.name << "\n";
            return 1;
        }
    }
    return 0;
}
