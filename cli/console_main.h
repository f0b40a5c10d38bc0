// The console program ferrule_cmd: one extraction per call, as its options say.
//
// consoleMain parses and checks the options in a fixed order, prints the help screen, the
// version line or the item list when asked, configures one MetaDataExtractor and runs
// its scan and run. Everything goes to standard output except the message on an invalid
// dynamic metadata version, which goes to standard error. A query (--query) prints its
// table to the console and writes no file, XMP sidecars included.
//
// Exit codes: 0 after the help screen, the version line, the item list and a run (also
// one that found nothing); 1 for an option error, for an exception that leaves the scan or
// the run ("Error: " and its text), and for a run in which an output could not be
// written; -1 (seen as 255 by a shell) for a malformed or descending frame range.
#pragma once

#include "foundation/error_value.h"

#include <cstdint>
#include <exception>
#include <ostream>
#include <string>

int consoleMain(int argc, const char* const argv[]);

// The slot connected to the engine's log signal: writes the text to standard output as it
// is (no level tag, no line end added, no flush) unless query mode has made the program
// quiet; level 4 messages always pass.
void consoleLogSink(uint32_t level, const std::string& text);

// The text with every line break turned into a blank, for an error shown on one line.
std::string toOneLine(std::string text);

// Scans the input and runs the engine. An exception that leaves either is printed as
// "Error: " and its text on one line, and gives exit code 1; otherwise 0. The scan's own
// result is not looked at: the engine has logged what went wrong.
template <typename Engine>
int scanAndRun(Engine& engine, const std::string& input, std::ostream& out) {
    try {
        engine.scanInput(input);
        engine.run();
    } catch (const std::exception& e) {
        out << "Error: " << toOneLine(e.what()) << std::endl;
        return 1;
    } catch (const ErrorValue& e) {
        out << "Error: " << toOneLine(e.message) << std::endl;
        return 1;
    }
    return 0;
}
