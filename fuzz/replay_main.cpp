// Replays inputs through a fuzz entry point, so that the inputs of a fuzzer (seeds and the
// inputs of crashes that were fixed) run as ordinary tests under the sanitizers:
//
//   <program> FOLDER_OR_FILE...
//
// Every regular file of each folder (not its subfolders) is read whole, in name order, and
// handed to LLVMFuzzerTestOneInput; files named ".txt" are the notes that say what an input
// was and are skipped. A crash ends the program through the sanitizer. Exit code 0 after at
// least one input, 1 when a folder or file cannot be read or nothing was replayed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

bool replay(const fs::path& path) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    std::ifstream in(path, std::ios::binary);
    // A buffer of exactly the input's size, so that a read past its end is caught.
    std::unique_ptr<char[]> bytes(new char[error ? 0 : size]);
    if (error || !in.read(bytes.get(), static_cast<std::streamsize>(size))) {
        std::cerr << "cannot read " << path.string() << "\n";
        return false;
    }
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.get()), size);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        std::error_code error;
        const fs::path named(argv[i]);
        if (fs::is_regular_file(named, error)) {
            inputs.push_back(named);
            continue;
        }
        fs::directory_iterator folder(named, error);
        if (error) {
            std::cerr << "cannot read the folder " << named.string() << ": " << error.message() << "\n";
            return 1;
        }
        std::vector<fs::path> files;
        for (const fs::directory_entry& entry : folder) {
            if (entry.is_regular_file() && entry.path().extension() != ".txt") files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        inputs.insert(inputs.end(), files.begin(), files.end());
    }
    for (const fs::path& input : inputs) {
        if (!replay(input)) return 1;
    }
    std::cout << "replayed " << inputs.size() << " inputs\n";
    return inputs.empty() ? 1 : 0;
}
