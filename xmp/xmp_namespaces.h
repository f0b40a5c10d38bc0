// The XMP namespaces of the metadata mapping: one constant per namespace URI, used by the
// registration and by every accessor of that namespace.
#pragma once

#include <string>

namespace Kmc {

// Registered by the mapping itself (registerXmpNamespaces), in this order.
inline const std::string kXmpNsImageData = "http://ns.adobe.com/xap/1.0/imageDataCharacteristics/";
inline const std::string kXmpNsTimeStamp = "http://ns.adobe.com/xap/1.0/timeStamp/";
inline const std::string kXmpNsSetup = "http://ns.adobe.com/xap/1.0/setup/";
inline const std::string kXmpNsAces = "http://ns.adobe.com/xap/1.0/aces/";
// The two namespaces of our own, each on a host of its own.
inline const std::string kXmpNsAcesInterim = "http://clipinfo.ferrule.invalid/xap/1.0/interimACESClipInfo/";
inline const std::string kXmpNsKxp = "http://camera.ferrule.invalid/xap/1.0/kelmCameraMetadata/";
inline const std::string kXmpNsStArea = "http://ns.adobe.com/xap/1.0/sType/Area#";
inline const std::string kXmpNsStPoint3D = "http://ns.adobe.com/xap/1.0/sType/Point3D#";

// Predefined by the toolkit.
inline const std::string kXmpNsTiff = "http://ns.adobe.com/tiff/1.0/";
inline const std::string kXmpNsPhotoshop = "http://ns.adobe.com/photoshop/1.0/";
inline const std::string kXmpNsExif = "http://ns.adobe.com/exif/1.0/";
inline const std::string kXmpNsExifEx = "http://cipa.jp/exif/1.0/";
inline const std::string kXmpNsDynamicMedia = "http://ns.adobe.com/xmp/1.0/DynamicMedia/";
inline const std::string kXmpNsDc = "http://purl.org/dc/elements/1.1/";
inline const std::string kXmpNsXmp = "http://ns.adobe.com/xap/1.0/";
inline const std::string kXmpNsRights = "http://ns.adobe.com/xap/1.0/rights/";
inline const std::string kXmpNsMediaManagement = "http://ns.adobe.com/xap/1.0/mm/";

struct XmpNamespace {
    const char* prefix;
    const std::string* uri;
};

// The namespaces the mapping registers, in registration order.
inline const XmpNamespace kXmpRegisteredNamespaces[] = {
    {"imData", &kXmpNsImageData},   {"ts", &kXmpNsTimeStamp},       {"setup", &kXmpNsSetup},
    {"aces", &kXmpNsAces},          {"acesInterim", &kXmpNsAcesInterim}, {"kxp", &kXmpNsKxp},
    {"stArea", &kXmpNsStArea},      {"stPoint3D", &kXmpNsStPoint3D},
};

}  // namespace Kmc
