/*
 * Compares test output with reference files, or rewrites those files when the environment asks.
 */
#include "testing/support/golden.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fixtures {

bool updatingGolden() {
    const char* update = std::getenv("FERRULE_UPDATE_GOLDEN");
    // Only the exact text 1 counts; 0, true or an empty value leave the comparison on.
    return update != nullptr && std::string(update) == "1";
}

void expectGolden(const std::string& referencePath, const std::string& actual) {
    if (updatingGolden()) {
        // Returns right after writing, so an update run never fails on a difference.
        std::ofstream(referencePath, std::ios::binary) << actual;
        return;
    }
    std::ifstream in(referencePath, std::ios::binary);
    ASSERT_TRUE(in) << referencePath << " is missing (FERRULE_UPDATE_GOLDEN=1 writes it)";
    std::stringstream expected;
    expected << in.rdbuf();
    const std::string want = expected.str();
    if (want == actual) return;
    std::size_t line = 1, i = 0;
    while (i < want.size() && i < actual.size() && want[i] == actual[i]) {
        if (want[i] == '\n') ++line;
        ++i;
    }
    ADD_FAILURE() << referencePath << " differs from the output at line " << line << " (byte " << i
                  << "); FERRULE_UPDATE_GOLDEN=1 rewrites it";
}

}  // namespace fixtures
