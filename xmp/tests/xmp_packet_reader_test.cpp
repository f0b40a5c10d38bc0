/*
 * Tests xmpToContainer, which reads an XMP packet into a KelmMetadataContainer. A packet written
 * from the full container reads back equal, and properties it does not map change nothing. A read
 * that fails on one field returns an error and leaves the container as it was. Malformed XML, or a
 * value the toolkit cannot convert, throws xmp::XmpError. Packets come either from containerToXmp
 * or from serialising an xmp::Meta without the packet wrapper.
 */
#include "xmp/xmp_packet.h"

#include "xmp/tests/full_container.h"
#include "xmp/tests/xmp_test_support.h"
#include "xmp/xmp_namespaces.h"

#include <gtest/gtest.h>

namespace {
namespace xmp_packet_reader_test {

using Kmc::KelmMetadataContainer;
using xmptest::XmpTest;

// Every mapping error returned here starts with this text, followed by the reason from the field
// that failed.
const std::string kPrefix = "Error mapping from XMP metadata to KELM Merrowgate KelmMetadataContainer object: ";

std::string packetOf(const KelmMetadataContainer& c) {
    std::string packet;
    EXPECT_FALSE(Kmc::containerToXmp(packet, c, 1, 10).isError);
    return packet;
}

std::string packetOf(const xmp::Meta& meta) {
    return meta.serializeToBuffer(xmp::kOmitPacketWrapper);
}

TEST_F(XmpTest, AWrittenPacketReadsBackIntoEveryField) {
    const KelmMetadataContainer full = xmptest::fullContainer();
    KelmMetadataContainer read;
    Kmc::ErrorValue e = Kmc::xmpToContainer(packetOf(full), read);
    ASSERT_FALSE(e.isError) << e.text;
    EXPECT_EQ(read, full);
}

TEST_F(XmpTest, APacketWithoutKnownPropertiesChangesNothing) {
    xmp::Meta meta;
    // Gain in the image-data namespace is not read into any field, so the full container is left
    // exactly as it was.
    meta.setProperty(Kmc::kXmpNsImageData, "Gain", "other");
    KelmMetadataContainer c = xmptest::fullContainer();
    ASSERT_FALSE(Kmc::xmpToContainer(packetOf(meta), c).isError);
    EXPECT_EQ(c, xmptest::fullContainer());
}

TEST_F(XmpTest, APacketWithoutTimeFormatKeepsItsTimecode) {
    // 23.976 frames per second without drop frame has no time format name.
    KelmMetadataContainer c;
    // The packet has no time format, so the read keeps the timecode but not the rate. The record's
    // third member, 24000 here, comes back as 0.
    c.timecode.set(Kmc::TimecodeRecord{0x01020304u, 0, 24000, 0});
    c.timecodeRate.set(24);
    // 24000/1001 frames per second without drop frame has no time format name, so none is written.
    c.videoFrameRate.set({24000, 1001});
    KelmMetadataContainer read;
    Kmc::ErrorValue e = Kmc::xmpToContainer(packetOf(c), read);
    ASSERT_FALSE(e.isError) << e.text;
    ASSERT_TRUE(read.timecode.present);
    EXPECT_EQ(read.timecode.value, (Kmc::TimecodeRecord{0x01020304u, 0, 0, 0}));
    EXPECT_FALSE(read.timecodeRate.present);
}

TEST_F(XmpTest, AFailedReadLeavesTheContainerAsItWas) {
    struct Case {
        const char* what;
        void (*damage)(xmp::Meta&);
        const char* reason;
    };
    const Case cases[] = {
        {"orientation 3", [](xmp::Meta& m) { m.setPropertyInt(Kmc::kXmpNsTiff, "Orientation", 3); },
         "could not copy field lineOrder from XMP Metadata"},
        {"screen area in mm",
         [](xmp::Meta& m) {
             m.setProperty(Kmc::kXmpNsDynamicMedia,
                           xmp::composeStructFieldPath(Kmc::kXmpNsDynamicMedia, "screenArea", Kmc::kXmpNsStArea, "unit"),
                           "mm");
         },
         "Stored Unit property of box should be 'pixel' but is 'mm' instead"},
        {"screen area without height",
         [](xmp::Meta& m) {
             m.deleteProperty(Kmc::kXmpNsDynamicMedia,
                              xmp::composeStructFieldPath(Kmc::kXmpNsDynamicMedia, "screenArea", Kmc::kXmpNsStArea, "h"));
         },
         "Can't retrieve screenArea metadata from XMP"},
        {"camera vector of two items",
         [](xmp::Meta& m) {
             m.deleteProperty(Kmc::kXmpNsKxp, "WbFactor");
             m.appendArrayItem(Kmc::kXmpNsKxp, "WbFactor", xmp::kPropArrayIsOrdered, "1.0");
             m.appendArrayItem(Kmc::kXmpNsKxp, "WbFactor", xmp::kPropArrayIsOrdered, "2.0");
         },
         "could not copy field ##name from XMP Metadata"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        xmp::Meta meta;
        // Starting from the full packet makes every other field readable, so only the damaged one
        // fails.
        meta.parseFromBuffer(packetOf(xmptest::fullContainer()));
        c.damage(meta);
        KelmMetadataContainer container;
        container.setMake("before");
        // The container equals this copy after the failed read, so nothing from the packet is left
        // in it, not even fields read before the one that failed.
        const KelmMetadataContainer before = container;
        Kmc::ErrorValue e = Kmc::xmpToContainer(packetOf(meta), container);
        EXPECT_TRUE(e.isError);
        // Mapping failures carry code 0; the reason is only in the text.
        EXPECT_EQ(e.code, 0);
        EXPECT_EQ(e.text, kPrefix + c.reason);
        EXPECT_EQ(container, before);
    }
}

TEST_F(XmpTest, MalformedPacketsThrowTheToolkitError) {
    KelmMetadataContainer c = xmptest::fullContainer();
    // A packet cut off mid-element throws the toolkit's exception rather than returning an
    // ErrorValue.
    EXPECT_THROW(Kmc::xmpToContainer("<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF", c), xmp::XmpError);
    xmp::Meta meta;
    // "many" is no integer for imageCounter, so this read also throws XmpError, and neither throw
    // changes the container.
    meta.setProperty(Kmc::kXmpNsAces, "imageCounter", "many");
    EXPECT_THROW(Kmc::xmpToContainer(packetOf(meta), c), xmp::XmpError);
    EXPECT_EQ(c, xmptest::fullContainer());
}

}  // namespace xmp_packet_reader_test
}  // namespace
