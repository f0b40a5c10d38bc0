// make_demo_clip DIRECTORY [FRAMES]: writes a small camera raw frame sequence (5 frames
// unless FRAMES says otherwise, 1 to 1000) into DIRECTORY, which must exist.
#include "testing/demo_clip.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

int main(int argc, char* argv[]) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: make_demo_clip DIRECTORY [FRAMES]\n");
        return 2;
    }
    int frames = 5;
    if (argc == 3) {
        char* end = nullptr;
        const long value = std::strtol(argv[2], &end, 10);
        if (*argv[2] == '\0' || *end != '\0' || value < 1 || value > 1000) {
            std::fprintf(stderr, "make_demo_clip: FRAMES must be a number from 1 to 1000\n");
            return 2;
        }
        frames = static_cast<int>(value);
    }
    try {
        const auto files = fixtures::writeDemoClip(argv[1], frames);
        std::printf("Wrote %zu frames to %s\n", files.size(), argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_demo_clip: %s\n", e.what());
        return 1;
    }
    return 0;
}
