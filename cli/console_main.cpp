/*
 * Turns the command line into one configured MetaDataExtractor run and an exit code. Options are
 * parsed against makeOptionTable and then checked in a fixed order: LUT format, help, version, the
 * query's item-list keyword, audio tracks, metadata version, separator and input path. Any of
 * these checks can end the program early. After that, the log sink is connected, the extractor is
 * configured and given its selection sets, and scanAndRun goes through runInterruptibly. The
 * extractor's failure counters then decide the exit code.
 */
#include "cli/console_main.h"

#include "cli/console_help.h"
#include "cli/interruptible_run.h"
#include "cli/option_table.h"
#include "cli/option_values.h"

#include "extraction/builtin_selection_sets.h"
#include "extraction/metadata_extractor.h"
#include "foundation/path_utils.h"

#include <boost/program_options/parsers.hpp>
#include <boost/program_options/variables_map.hpp>

#include <csignal>
#include <iostream>
#include <locale>
#include <set>
#include <vector>

namespace po = boost::program_options;

namespace {

// Set once query mode is chosen; the log sink then passes only errors.
bool gQuiet = false;

std::string toLower(std::string text) {
    // Lowers each char with a default-constructed locale, a copy of the global one, so --pick and
    // --separator match in any case: "BASIC" becomes "basic".
    for (char& c : text) c = std::tolower(c, std::locale());
    return text;
}

template <typename T>
const T* optionValue(const po::variables_map& options, const char* name) {
    // The pointer points into `options` and stays valid while the map lives. It is null when the
    // option was absent, since no option has a default value.
    auto it = options.find(name);
    return it == options.end() ? nullptr : &it->second.as<T>();
}

// Applies --lutformat to the extractor's LUT export settings; false after printing why not.
bool applyLutFormat(const std::vector<std::string>& words, MetaDataExtractor& extractor) {
    LutFormatRequest request;
    // A wrong word count returns WrongPattern before anything else is checked, so words[0] and
    // words[2] below always exist.
    switch (parseLutFormatWords(words, request)) {
    case LutFormatProblem::None:
        break;
    case LutFormatProblem::WrongPattern:
        std::cout << "Error: Wrong Lut Export File Format Pattern ." << std::endl;
        return false;
    case LutFormatProblem::UnknownFormat:
        std::cout << "error: unknown LUT format `" << words[0] << "' requested" << std::endl;
        printLutFormatOptions(std::cout);
        return false;
    case LutFormatProblem::UnknownColorSpace:
        std::cout << "error: unknown LUT color space `" << words[2] << "' requested" << std::endl;
        printColorSpaceOptions(std::cout, extractor);
        return false;
    }
    extractor.mFormatName = request.formatName;
    extractor.mMeshPoints = request.meshPoints;
    extractor.mColorSpaceGiven = true;
    extractor.mColorSpaceId = request.colorSpaceId;
    extractor.mWithCdl = request.withCdl;
    return true;
}

// Sets the requested frame range; false after logging a range error.
bool applyFrameRange(const std::string& text, MetaDataExtractor& extractor) {
    const FrameRangeRequest range = parseFrameRange(text);
    switch (range.kind) {
    case FrameRangeKind::First:
    case FrameRangeKind::Last:
        extractor.setRangeFirst(range.first);
        extractor.setRangeLast(range.last);
        return true;
    case FrameRangeKind::Explicit:
        extractor.setRangeFirst(range.first);
        extractor.setRangeLast(range.last);
        // Only an explicit range is logged, with values read back from the extractor: "-r 5-17"
        // logs "Applying index range: 5-17".
        extractor.log(1, "Applying index range: " + std::to_string(extractor.rangeFirst()) + "-" +
                             std::to_string(extractor.rangeLast()) + "\n");
        return true;
    case FrameRangeKind::Descending:
        // Range errors log at level 4, which consoleLogSink passes even in query mode. The caller
        // turns false into exit code -1.
        extractor.log(4, "Error: Frame index range must be given in ascending order.\n");
        return false;
    case FrameRangeKind::SyntaxError:
        extractor.log(4, "Error: Frame index range syntax error\n");
        return false;
    }
    return false;
}

}  // namespace

std::string toOneLine(std::string text) {
    // Each CR and each LF becomes a blank, so a CR LF pair leaves two blanks.
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

void consoleLogSink(uint32_t level, const std::string& text) {
    if (!gQuiet || level == 4) std::cout << text;
}

int consoleMain(int argc, const char* const argv[]) {
    const std::string programName = argc > 0 && argv[0] != nullptr ? argv[0] : "ferrule_cmd";
    MetaDataExtractor extractor;
    const po::options_description optionTable = makeOptionTable();

    po::variables_map options;
    try {
        // Unknown options, missing values and values that do not convert, such as a non-numeric
        // --mdvers, throw here. The program then ends with 1 before any other check.
        po::store(po::parse_command_line(argc, argv, optionTable), options);
        po::notify(options);
    } catch (const std::exception& e) {
        std::cout << "Error: Command line processing error: " << e.what() << std::endl;
        return 1;
    }
    const auto given = [&](const char* name) { return options.count(name) > 0; };

    const auto* lutFormat = optionValue<std::vector<std::string>>(options, "lutformat");
    const bool lutFormatGiven = lutFormat != nullptr && !lutFormat->empty();
    // The LUT format is checked before --help and --version, so an invalid --lutformat ends with 1
    // even when help is asked for.
    if (lutFormatGiven && !applyLutFormat(*lutFormat, extractor)) return 1;

    if (given("help")) {
        printHelpScreen(std::cout, programName, optionTable, extractor);
        return 0;
    }
    if (given("version")) {
        printVersion(std::cout);
        return 0;
    }

    const auto* output = optionValue<std::string>(options, "output");
    const std::string outputDirectory = output != nullptr ? cygwinToWindowsPath(*output) : "";
    const auto* separatorOption = optionValue<std::string>(options, "separator");
    const std::string separator = separatorOption != nullptr ? *separatorOption : "";
    const auto* xml = optionValue<std::string>(options, "xml");
    const std::string customXmlPath = xml != nullptr ? cygwinToWindowsPath(*xml) : "";
    const auto* pickOption = optionValue<std::string>(options, "pick");
    // --pick is lowered before the item-list check below, so "-p INTERNAL -q list" lists the
    // internal catalogue.
    std::string pick = pickOption != nullptr ? toLower(*pickOption) : "all";

    bool queryMode = false;
    std::vector<std::string> queryTokens;
    if (const auto* query = optionValue<std::string>(options, "query")) {
        // Quiet mode is set as soon as a query is present, before the log sink is connected.
        gQuiet = true;
        queryMode = true;
        queryTokens = splitQueryText(*query);
        // -q list needs no --input: the item list prints and the program ends with 0 before the
        // input path is checked.
        if (isItemListKeyword(queryTokens)) {
            printItemList(std::cout, extractor.getCatalogue(pick == "internal"));
            return 0;
        }
        // Tokens are trimmed only after the keyword test, so " list" with a leading blank is not
        // the keyword; it becomes the item name "list".
        for (std::string& token : queryTokens) cleanQueryToken(token);
    }

    const bool showQuickTimeKeys = given("keys");
    const bool lookExport = given("look") || lutFormatGiven;
    bool audio = given("audio");

    // The mask stays -1 when no --audiotrack list is given. A valid list replaces it with the
    // track bit mask and turns audio export on even without --audio.
    int32_t audioChannelMask = -1;
    const auto* audioTracks = optionValue<std::vector<int32_t>>(options, "audiotrack");
    if (audioTracks != nullptr && !audioTracks->empty()) {
        const AudioTrackSelection selection = selectAudioTracks(*audioTracks);
        if (selection.error) {
            std::cout << *selection.error << std::endl;
            return 1;
        }
        audioChannelMask = selection.mask;
        audio = true;
    }

    const bool xmpFirstFrameOnly = !given("extensible");

    const auto* mdvers = optionValue<int32_t>(options, "mdvers");
    const int32_t metadataVersion = mdvers != nullptr ? *mdvers : -1;
    // -1 is what an absent --mdvers gives; only 1, 2 and 3 may be forced.
    if (metadataVersion != -1 && metadataVersion != 1 && metadataVersion != 2 && metadataVersion != 3) {
        std::cerr << "Error: Invalid dynamic metadata version " << metadataVersion << " [-1,1,2,3]"
                  << std::endl;
        return 1;
    }

    // A double quote opens a quoted cell and a line end ends a row: a table written with
    // either as its separator could not be read back.
    const std::string separatorWord = toLower(separator);
    // The two-character text \t and the word tab in any case pass before the test. For any other
    // separator only the first character is examined, so ";" passes.
    if (!separator.empty() && separator != "\\t" && separatorWord != "tab" &&
        (separator[0] == '"' || separator[0] == '\r' || separator[0] == '\n')) {
        std::cout << "Error: Invalid separator: a double quote, CR or LF cannot separate CSV cells." << std::endl;
        return 1;
    }

    const bool debug = given("debug");
    const bool crc = given("crc");

    const auto* inputOption = optionValue<std::string>(options, "input");
    // The input path is checked after every other option, so option errors are reported first.
    if (inputOption == nullptr) {
        std::cout << "Error: Missing input directory." << std::endl;
        return 1;
    }
    const std::string input = cygwinToWindowsPath(*inputOption);

    // Connected only after all early exits, so the range messages below and the run's messages
    // reach standard output through consoleLogSink.
    extractor.logSignal.connect(&consoleLogSink);

    extractor.setDynamicMetadataVersion(metadataVersion);
    extractor.setDebug(debug);
    extractor.setWqnLagRealignment(true);
    extractor.setCrcCheck(crc);
    extractor.setAudioExport(audio);
    extractor.setAudioChannelMask(audioChannelMask);
    extractor.setConsoleOutput(queryMode);
    if (!outputDirectory.empty()) extractor.setOutputDirectory(outputDirectory);

    SelectionSet primary;
    // An empty or absent --pick means all. "internal" and any unrecognised word read no strip-set
    // XML and leave `primary` default-constructed; an unrecognised word logs nothing.
    if (pick.empty() || pick == "all") {
        pick = "all";
        extractor.log(1, "Displaying all metadata\n");
        primary = extractor.readSelectionSetXml(allMetadataStripSetXml, false);
    } else if (pick == "basic") {
        extractor.log(1, "Displaying basic metadata\n");
        primary = extractor.readSelectionSetXml(basicMetadataStripSetXml, false);
    } else if (pick == "internal") {
        extractor.log(1, "Displaying all including internal/unused metadata\n");
    }

    if (const auto* range = optionValue<std::string>(options, "range")) {
        if (!applyFrameRange(*range, extractor)) return -1;
    }

    extractor.addSelectionSet("Primary", primary);
    extractor.setStripSet(primary);

    // A custom XML and a query both add a set named "Custom"; when both are given, the query's set
    // is added second.
    if (!customXmlPath.empty())
        extractor.addSelectionSet("Custom", extractor.readSelectionSetXml(customXmlPath, true));
    // Console output was set from queryMode above. The std::set drops duplicate tokens, so "Reel,
    // Reel" gives one name.
    if (extractor.isConsoleOutput()) {
        const std::set<std::string> names(queryTokens.begin(), queryTokens.end());
        extractor.addSelectionSet("Custom", extractor.queryStripSet(names));
    }
    extractor.addSelectionSet("UnwantedForMelda",
                              extractor.readSelectionSetXml(unwantedForMeldaStripSetXml, false));
    extractor.addSelectionSet("UnwantedForTarvoDuvo",
                              extractor.readSelectionSetXml(unwantedForTarvoDuvoStripSetXml, false));

    // TAB is set first as the default, then replaced by a given separator, which is passed as
    // typed, not lowered.
    extractor.setSeparator("TAB");
    if (!separator.empty()) extractor.setSeparator(separator);

    extractor.setLookExport(lookExport);
    extractor.setShowQuickTimeKeys(showQuickTimeKeys);
    // A query prints to the console and leaves no file behind, sidecars included.
    extractor.setXmpExport(!queryMode);
    extractor.setXmpFirstFrameOnly(xmpFirstFrameOnly);

    // SIGINT and SIGTERM interrupt the run, which removes what it has not finished writing.
    const auto interrupted = [&](int signal) {
        // Logged at level 4 so that it shows even in quiet query mode.
        extractor.log(4, std::string("Interrupted by ") + (signal == SIGINT ? "SIGINT" : "SIGTERM") +
                             ": the run stopped, and the files it had not finished were removed.\n");
    };
    if (runInterruptibly([&] { return scanAndRun(extractor, input, std::cout); }, interrupted) != 0) return 1;
    // A run in which an output could not be written, an entry of the input could not be
    // read, a clip found could not be read or gave no frame, or frames were found but none
    // could be read must not end as a success.
    const bool noFrameRead = extractor.framesReadCount() == 0 && extractor.framesUnreadCount() != 0;
    return extractor.outputFailureCount() != 0 || extractor.skippedEntryCount() != 0 ||
                   extractor.failedInputCount() != 0 || noFrameRead
               ? 1
               : 0;
}
