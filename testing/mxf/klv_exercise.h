// Runs every KLV search of the MXF library over arbitrary bytes: the body of the KLV fuzz
// entry and of the damage sweeps. Whatever the bytes, each call returns a code; nothing is
// read outside the bytes given.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fixtures {

void exerciseKlvSearches(const uint8_t* data, std::size_t size);

}  // namespace fixtures
