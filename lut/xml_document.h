// Loading of the LUT library's XML files (LUT XML and look files). Included only by the
// library's own sources: it names the XML parser, which stays private to lut/.
#pragma once

#include <tinyxml.h>

#include <string>

// Parses the file at path into doc: the whole file (at most lut_limits::kMaxLutFileBytes)
// with its line ends as the parser's own file loading gives them, through foundation::XmlText.
// False when the file cannot be read, is refused before parsing (foundation::XmlText), or
// does not parse (doc then holds the parser's error).
bool loadXmlDocument(const std::string& path, TiXmlDocument& doc);
