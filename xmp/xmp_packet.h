// The XMP packet of a metadata container, and back.
//
//   std::string packet;
//   Kmc::ErrorValue e = Kmc::containerToXmp(packet, container, 1, 10);
//   if (!e.isError) write packet as the sidecar's content
//
// Both directions report a mapping failure as an error value (code 0) and let a toolkit
// failure (xmp::XmpError, a malformed packet among them) pass to the caller.
#pragma once

#include "foundation/metadata_container.h"

#include <cstdint>
#include <string>

namespace Kmc {

// Initialises the toolkit and registers the mapping's namespaces; both happen once per
// process, later calls only return ok. "Can't initialize XMP core toolkit" when the
// toolkit cannot start; a refused registration throws xmp::XmpError.
ErrorValue initXmpToolkit();
// Registers the mapping's eight namespaces in their order; registering again is harmless.
void registerXmpNamespaces();
// Returns ok; the process-wide toolkit stays up for the next packet.
ErrorValue terminateXmpToolkit();

// The serialised packet (x:xmpmeta without packet wrapper) of every present field of the
// container, in the mapping's fixed order, after the fixed properties (mapper version, 3
// samples per pixel, bitsPerSample three times, colour mode 3, sample format 3). On error
// `packetText` is left untouched; the error "UTC offset is only valid when the capture
// date and time being offset is also present" is the one the writer raises itself.
// Values that do not fit their property (an exposure time, ISO speed, window size,
// coordinate or UTC offset out of range or not a number, a timecode that is not BCD, a
// capture date of another shape) leave that property out.
ErrorValue containerToXmp(std::string& packetText, const KelmMetadataContainer& container, int32_t mapperVersion,
                          int32_t bitsPerSample);

// Copies every known property of the packet into the container; fields whose property is
// absent keep their values. A property that cannot be decoded gives the error "Error
// mapping from XMP metadata to KELM Merrowgate KelmMetadataContainer object: " and the
// reason, and the container is left exactly as it was (also when XmpError is thrown).
ErrorValue xmpToContainer(const std::string& packetText, KelmMetadataContainer& container);

}  // namespace Kmc
