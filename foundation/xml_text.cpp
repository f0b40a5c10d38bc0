#include "foundation/xml_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace foundation {

XmlText::XmlText(std::string_view text) {
    bytes_.reserve(text.size() + kXmlTextPadding);
    bytes_.append(text);
    bytes_.append(kXmlTextPadding, '\0');
}

bool XmlText::parsedToEnd(const char* stop) const {
    if (stop == nullptr) return true;
    const char* begin = bytes_.data();
    if (stop < begin || stop >= begin + bytes_.size()) return false;
    return *stop == '\0' || static_cast<std::size_t>(stop - begin) >= size();
}

std::string normalizedXmlLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out.push_back(text[i]);
        } else {
            out.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        }
    }
    return out;
}

bool readXmlFile(const std::string& path, std::size_t maxBytes, std::string& text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat status;
    bool ok = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    std::string raw;
    char chunk[65536];
    while (ok) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        if (static_cast<std::size_t>(n) > maxBytes - raw.size()) ok = false;
        else raw.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!ok) return false;
    text = normalizedXmlLineEnds(raw);
    return true;
}

}  // namespace foundation
