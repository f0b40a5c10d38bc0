// Collects the reports of the colour library's error callback while it lives.
#pragma once

#include "colorscience/cic_signal.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace CameraImageCore {

class ReportLog {
public:
    ReportLog() {
        // Installs collect as the callback and keeps the one it replaced, so the destructor can
        // put that one back.
        previous_ = setErrorCallback(&collect);
        // The store is static and shared, so reports left behind by an earlier log are dropped
        // here.
        lines().clear();
    }
    ~ReportLog() { setErrorCallback(previous_); }
    ReportLog(const ReportLog&) = delete;
    ReportLog& operator=(const ReportLog&) = delete;

    static std::vector<std::string>& lines() {
        // One function-local vector serves every ReportLog and the static callback, which has no
        // object to write into.
        static std::vector<std::string> l;
        return l;
    }
    bool contains(const std::string& text) const {
        for (const auto& l : lines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    void clear() { lines().clear(); }

private:
    static int collect(const char*, const char* format, va_list args) {
        char text[2048];
        // Reports longer than 2047 characters are cut off, and the first argument is ignored.
        std::vsnprintf(text, sizeof text, format, args);
        lines().push_back(text);
        return 0;
    }
    ErrorCallback previous_;
};

}  // namespace CameraImageCore
