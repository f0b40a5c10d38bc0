// The console program ferrule_cmd: one extraction per call, as its options say.
//
// consoleMain parses and checks the options in a fixed order, prints the help screen, the
// version line or the item list when asked, configures one MetaDataExtractor and runs
// its scan and run. Everything goes to standard output except the message on an invalid
// dynamic metadata version, which goes to standard error.
//
// Exit codes: 0 after the help screen, the version line, the item list and a run (also
// one that found nothing); 1 for an option error, for an exception that leaves the scan or
// the run ("Error: " and its text), and for a run in which an output could not be
// written; -1 (seen as 255 by a shell) for a malformed or descending frame range.
#pragma once

#include <cstdint>
#include <string>

int consoleMain(int argc, const char* const argv[]);

// The slot connected to the engine's log signal: writes the text to standard output as it
// is (no level tag, no line end added, no flush) unless query mode has made the program
// quiet; level 4 messages always pass.
void consoleLogSink(uint32_t level, const std::string& text);
