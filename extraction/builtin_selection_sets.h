// The four selection sets built into the program, each kept as its selection XML text
// (see selection_set.h): the two primary selections, registered as "Primary", and the
// clean-up sets of two camera families, registered as "UnwantedForMelda" and
// "UnwantedForTarvoDuvo". Process-wide constants.
#pragma once

extern const char allMetadataStripSetXml[];
extern const char basicMetadataStripSetXml[];
extern const char unwantedForMeldaStripSetXml[];
extern const char unwantedForTarvoDuvoStripSetXml[];
