// Captures what the process-wide logger writes to standard output while a call runs.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>

// The logged messages, each as its level tag and text ("ERR: cannot open x\n"): the time
// stamp and the running number of every line are removed.
inline std::string capturedLog(const std::function<void()>& call) {
    testing::internal::CaptureStdout();
    call();
    const std::string out = testing::internal::GetCapturedStdout();
    static const std::regex linePrefix(R"(\d{4}\.\d\d\.\d\d \d\d:\d\d:\d\d (ERR|WAR|MSG|DBG): \[\d+\] )");
    return std::regex_replace(out, linePrefix, "");
}
