/*
 * Writes the console program's informational texts to a stream the caller gives. printHelpScreen
 * chains printUsage and the three option listings. The LUT format and colour-space listings are
 * also printed on their own by applyLutFormat when a --lutformat request is rejected.
 */
#include "cli/console_help.h"

#include "extraction/metadata_extractor.h"
#include "foundation/version.h"
#include "lut/lut_formats.h"

#include <iomanip>
#include <sstream>

namespace {

constexpr const char* kVersionText = foundation::kProgramVersion;

}  // namespace

void printUsage(std::ostream& out, const std::string& programName,
                const boost::program_options::options_description& optionTable) {
    out << programName << ": Exporting metadata from KELMRAW, DPX, Quicktime, OpenEXR, and MXF"
        << std::endl;
    out << optionTable << "\n";
    out << "--- -q[--query] special keyword --- " << std::endl;
    out << "\t '-q list', to display known metadata item names (instead of selecting)" << std::endl;
}

void printLutFormatOptions(std::ostream& out) {
    out << "--- LUT format NAME, EXTENSION and MESHPOINTS options --- " << std::endl;
    for (const std::string& name : getLutFormatPresentationNames()) {
        std::ostringstream line;
        // Each line is built in its own string stream, so the width and alignment flags set here
        // never stay on `out`. The name fills 25 columns from the right.
        line << std::right << std::setw(25) << name << "  ";
        std::string extension;
        // A format whose extension cannot be looked up still gets its line, with a marker in place
        // of the extension, so the listing never stops early.
        if (getLutExtensionFromFormatName(name, extension).isError)
            line << "?ext? ";
        else
            line << std::left << std::setw(8) << "(." + extension + ")";
        std::vector<uint64_t> meshPoints;
        if (getLutMeshPointsFromFormatName(name, meshPoints).isError) {
            line << "Can't determine valid meshpoints values";
        } else {
            // Each count is a blank plus the number left-aligned in two columns, so counts 9 and
            // 17 print as " 9  17".
            for (const uint64_t count : meshPoints) line << ' ' << std::left << std::setw(2) << count;
        }
        out << line.str() << std::endl;
    }
}

void printColorSpaceOptions(std::ostream& out, const MetaDataExtractor& extractor) {
    out << "--- COLORSPACE options ---" << std::endl;
    out << '\t';
    // Every name is followed by a blank, so the line ends with one before its line end.
    for (const std::string& name : extractor.getLutColorSpaceNames()) out << name << ' ';
    out << std::endl;
}

void printWithCdlOptions(std::ostream& out) {
    out << "--- WITHCDL options ---" << std::endl;
    out << "\ttrue false" << std::endl;
}

void printHelpScreen(std::ostream& out, const std::string& programName,
                     const boost::program_options::options_description& optionTable,
                     const MetaDataExtractor& extractor) {
    // The extractor is needed only for the colour-space names; each part is separated from the
    // next by an empty line.
    printUsage(out, programName, optionTable);
    out << std::endl;
    printLutFormatOptions(out);
    out << std::endl;
    printColorSpaceOptions(out, extractor);
    out << std::endl;
    printWithCdlOptions(out);
    out << std::endl;
}

void printVersion(std::ostream& out) { out << "Version " << kVersionText << ' ' << std::endl; }

void printItemList(std::ostream& out, const MetaData& catalogue) {
    out << std::endl;
    for (const MetaDataTheme& theme : catalogue) {
        out << ' ' << theme.name << ':' << std::endl;
        for (const MetaDataEntry& entry : theme.entries) out << "    " << entry.name << std::endl;
        out << std::endl;
    }
}
