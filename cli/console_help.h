// The texts that the console program prints instead of running an extraction: the help
// screen, the version line, the LUT format, colour-space and WITHCDL listings, and the item
// list. Each function writes to the stream it is given; every line end flushes.
#pragma once

#include "foundation/metadata_theme.h"

#include <boost/program_options/options_description.hpp>

#include <ostream>
#include <string>

class MetaDataExtractor;

// The invocation name and what the program reads, the option table as the option library
// prints it, an empty line and the line on the query keyword.
void printUsage(std::ostream& out, const std::string& programName,
                const boost::program_options::options_description& optionTable);
// One line per offered format: presentation name right-aligned in 25 columns, its
// extension and its mesh-point counts.
void printLutFormatOptions(std::ostream& out);
void printColorSpaceOptions(std::ostream& out, const MetaDataExtractor& extractor);
void printWithCdlOptions(std::ostream& out);
// printUsage and the three listings, each followed by an empty line.
void printHelpScreen(std::ostream& out, const std::string& programName,
                     const boost::program_options::options_description& optionTable,
                     const MetaDataExtractor& extractor);
// "Version 4.4.0.0 " (with the trailing blank).
void printVersion(std::ostream& out);
// An empty line, then per theme " name:", its entries indented by four blanks and an
// empty line.
void printItemList(std::ostream& out, const MetaData& catalogue);
