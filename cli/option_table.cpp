/*
 * Builds the option description that the command-line parser and the help screen share; the help
 * screen lists the options in the order they are added here. Options declared without a value type
 * are switches whose presence alone is tested. The others carry a string, an int32 or a list.
 */
#include "cli/option_table.h"

#include <boost/program_options/value_semantic.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace po = boost::program_options;

po::options_description makeOptionTable() {
    po::options_description table("Options", 80, 40);
    // The "long,short" form gives an option its one-letter alias. audiotrack and lutformat have no
    // alias, and --help has an empty description. The pick text lists all and basic, while
    // consoleMain also acts on internal.
    table.add_options()
        ("audio,a",
         "Extract audio (KELMRAW/MXF only), default is to extract all availabe channels. "
         "Use --audiotrack option to specify specific tracks.")
        ("audiotrack", po::value<std::vector<int32_t>>()->multitoken(),
         "Specify audio tracks to be extracted, e.g. --audiotrack 3 4 would extract channels "
         "3 and 4.")
        ("crc,c", "Perform CRC checking (KELMRAW & KELMRAW/MXF)")
        ("debug,d", "More console output")
        ("extensible,e", "Create Extensible Metadata Platform file (XMP)")
        ("help,h", "")
        ("input,i", po::value<std::string>(),
         "Sequence input path, i.e. \n"
         "- a directory containing KELMRAW, DPX, or OpenEXR (*.krf|*.dpx|*.exr)\n"
         "- a directory containing QuickTime or Mxf (*.mov|*.mxf)\n"
         "- a single QuickTime or Mxf file (.mov|.mxf)")
        ("keys,k", "Display Quicktime keys")
        ("look,l", "Extract look file (when there is look applied)")
        ("lutformat", po::value<std::vector<std::string>>()->multitoken(),
         "Lut Export File Format:\n"
         "NAME (in quotes) MESHPOINTS COLORSPACE WITHCDL\n"
         "e.g. --lutformat \"AutoDesk Lustre\" 33 REC-709 false")
        ("mdvers,m", po::value<int32_t>(), "Force dynamic metadata version")
        ("output,o", po::value<std::string>(), "Directory for csv output (default: current)")
        ("pick,p", po::value<std::string>(), "Pick metadata. Available options: [all|basic]")
        ("query,q", po::value<std::string>(),
         "Query single items and print to console, e.g. -q \"Reel, Scene, Take\" -r first")
        ("separator,s", po::value<std::string>(),
         "Set separator char, e.g. -s \";\", or -s tab for \"\\\\t\". Default is tab")
        ("range,r", po::value<std::string>(), "Select index range, e.g. -r 5-17, or -r first|last")
        ("version,v", "Print version info")
        ("xml,x", po::value<std::string>(), "Apply metadata settings (FXR GUI settings file)");
    // consoleMain builds the table once and uses it for both parsing and printHelpScreen.
    return table;
}
