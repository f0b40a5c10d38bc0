// Shared set-up of the XMP tests: the toolkit with the mapping's namespaces, and packets
// written and parsed back.
#pragma once

#include "xmp/xmp_packet.h"
#include "xmp/xmp_toolkit.h"

#include <gtest/gtest.h>

#include <string>

namespace xmptest {

class XmpTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(Kmc::initXmpToolkit().isError); }

    // The metadata serialised and parsed again, as a reader of a sidecar sees it.
    static xmp::Meta reparsed(const xmp::Meta& meta) {
        xmp::Meta back;
        back.parseFromBuffer(meta.serializeToBuffer(xmp::kOmitPacketWrapper));
        return back;
    }
};

}  // namespace xmptest
