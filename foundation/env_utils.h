// Environment texts, system error texts and the conversion between the local code page and
// UTF-8. None of these fails: missing variables give the documented defaults.
#pragma once

#include <string>

// HOME unchanged (also when empty); else HOMEDRIVE followed by HOMEPATH with '\' turned into
// '/' when both are set; else ".".
std::string getHomeDirectory();

// USERNAME, else USER (the name the login sets here), else "UnknownUser".
std::string getUserName();

// ORVET_VERSION, else "UnknownBranch".
std::string getBuildBranch();

// The system's text for the current errno. The text belongs to the calling thread and stays
// valid until its next call.
const char* lastErrorText();

// "Failed with error <errno>: <system text>" for the current errno.
std::string windowsErrorText();

// Code pages understood by convertCodePage.
constexpr unsigned kCodePageLocal = 0;     // the user's local character set
constexpr unsigned kCodePageUtf8 = 65001;  // UTF-8

// Converts text between two code pages. The input ends at its first zero byte; characters
// the target lacks become '?'; an unknown code page gives the empty text.
std::string convertCodePage(const std::string& text, unsigned fromCodePage, unsigned toCodePage);

// Local code page to UTF-8 and back; identity when the local code page is UTF-8.
std::string localToUtf8(const std::string& text);
std::string utf8ToLocal(const std::string& text);
