#include "extraction/text_output.h"

#include "platform/system_error.h"

#include <cerrno>
#include <cstdio>

bool CrLfTextFile::open(const std::string& path) {
    path_ = path;
    error_ = 0;
    errno = 0;
    file_.reset(std::fopen(path.c_str(), "wb"));
    if (!file_) error_ = errno != 0 ? errno : EIO;
    return file_ != nullptr;
}

void CrLfTextFile::put(std::string_view bytes) {
    if (error_ != 0 || !file_ || bytes.empty()) return;
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) error_ = errno != 0 ? errno : EIO;
}

void CrLfTextFile::writeLine(std::string_view text) {
    put(text);
    put("\r\n");
}

void CrLfTextFile::writeLines(std::string_view text) {
    for (std::size_t lineFeed; (lineFeed = text.find('\n')) != std::string_view::npos;) {
        put(text.substr(0, lineFeed));
        put("\r\n");
        text.remove_prefix(lineFeed + 1);
    }
    put(text);
    put("\r\n");
}

bool CrLfTextFile::close() {
    if (!file_) return false;
    errno = 0;
    if (std::fclose(file_.release()) != 0 && error_ == 0) error_ = errno != 0 ? errno : EIO;
    if (error_ == 0) return true;
    std::remove(path_.c_str());
    return false;
}

std::string CrLfTextFile::failureMessage() const {
    return "Could not write " + path_ + ": " + platform::systemErrorText(error_) + "\n";
}
