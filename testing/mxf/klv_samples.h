// Small valid KLV fragments made with klv_builder: the seeds of the KLV fuzz entry and the
// inputs of the damage sweeps.
#pragma once

#include "testing/mxf/klv_builder.h"

#include <string>
#include <vector>

namespace fixtures::klv {

struct Sample {
    std::string name;
    Bytes bytes;
};

// The UL that the samples' primer packs map tag 0x3C0A to (Instance UID), and tag 0x8001 to.
extern const Bytes kInstanceUidUl;
extern const Bytes kDynamicItemUl;

// A header partition (pack, fill, primer pack, Preface set), a lone local set with 2-byte
// lengths, one with BER lengths, a primer pack, and a run of KLVs with every BER form the
// reader accepts.
std::vector<Sample> klvSamples();

}  // namespace fixtures::klv
