// Golden files: a test compares a text output with a reference file kept in its folder's
// tests/data. Set FERRULE_UPDATE_GOLDEN=1 to rewrite the references from the current output
// (on purpose only; read the diff before committing).
//
//   fixtures::expectGolden(FERRULE_TEST_DATA_DIR "/report.txt", reportText);
#pragma once

#include <string>

namespace fixtures {

// True when FERRULE_UPDATE_GOLDEN=1 asks the tests to rewrite their reference files.
bool updatingGolden();

// Compares actual with the reference file's bytes (a gtest failure naming the first
// differing line when they differ); rewrites the file instead when updatingGolden().
void expectGolden(const std::string& referencePath, const std::string& actual);

}  // namespace fixtures
