/*
 * Path text helpers that first turn every backslash into '/' and then work on the '/'-separated
 * copy, never touching the file system. Helpers in the anonymous namespace do the shared steps: a
 * converted copy, byte-wise letter tests and lowering, and finding the extension dot. The two
 * split functions change their argument in place and return before any conversion when it is
 * shorter than two characters.
 */
#include "foundation/path_utils.h"

#include "foundation/text_utils.h"

#include <cctype>
#include <utility>

namespace {

std::string withForwardSlashes(std::string path) {
    toForwardSlashes(path);
    return path;
}

// The cast to unsigned char keeps bytes above 127 from reaching isalpha as negative values.
bool isLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

std::string toLower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Position of the dot that starts the extension of a '/'-separated path, or npos.
size_t extensionDot(const std::string& path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) return dot;
    const size_t slash = path.rfind('/');
    // A '.' before the last '/' belongs to a folder: "a.b/c" has its dot at 1 and its slash at 3,
    // so there is no extension. A leading dot counts, so ".cfg" has the extension "cfg".
    if (slash != std::string::npos && slash > dot) return std::string::npos;
    return dot;
}

}  // namespace

int toForwardSlashes(std::string& path) {
    // The count from replaceAll is narrowed to int.
    return static_cast<int>(replaceAll(path, "\\", "/"));
}

bool isAbsolutePath(const std::string& path) {
    if (path.empty()) return false;
    if (path[0] == '/') return true;
    // The drive form needs a letter followed by ':', so "1:/x" and "x" end here.
    if (path.size() < 2 || path[1] != ':' || !isLetter(path[0])) return false;
    // A bare drive such as "c:" is absolute; "c:x" falls through to the next line and is relative.
    if (path.size() == 2) return true;
    return path[2] == '\\' || path[2] == '/';
}

bool isRelativePath(const std::string& path) { return !isAbsolutePath(path); }

std::string joinPath(const std::string& first, const std::string& second) {
    std::string a = withForwardSlashes(first);
    std::string b = withForwardSlashes(second);
    if (a.empty()) return b;
    // size() > 1 keeps a lone "/" from being emptied, and only one trailing '/' is dropped.
    if (a.size() > 1 && a.back() == '/') a.pop_back();
    if (!b.empty() && b.front() == '/') b.erase(0, 1);
    if (b.empty()) return a;
    // Without this case the root would give "//b".
    if (a == "/") return "/" + b;
    return a + "/" + b;
}

std::string getDirName(const std::string& path) {
    if (path.empty()) return {};
    std::string dir = withForwardSlashes(path);
    const size_t slash = dir.rfind('/');
    if (slash == std::string::npos) return ".";
    // Cuts at the last '/' and then drops any further trailing '/': "a//b" gives "a/" and then
    // "a", while "/abc" becomes empty and is answered with "/".
    dir.erase(slash);
    while (!dir.empty() && dir.back() == '/') dir.pop_back();
    return dir.empty() ? "/" : dir;
}

std::string getBaseName(const std::string& path) {
    const std::string p = withForwardSlashes(path);
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string getBaseName(const char* path) {
    return path != nullptr ? getBaseName(std::string(path)) : std::string();
}

std::string getExtension(const std::string& path) {
    const std::string p = withForwardSlashes(path);
    const size_t dot = extensionDot(p);
    // substr(dot + 1) drops the dot, so "Clip.MOV" gives "mov".
    return dot == std::string::npos ? std::string() : toLower(p.substr(dot + 1));
}

std::string splitFileName(std::string& path) {
    // Zero or one character returns before conversion, so a lone "\" is left as it is.
    if (path.size() < 2) return {};
    toForwardSlashes(path);
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        // When there is no folder, the whole text is returned and path becomes "."; "clip.mov"
        // returns "clip.mov" and leaves ".".
        std::string base = std::exchange(path, std::string(1, '.'));
        return base;
    }
    std::string base = path.substr(slash + 1);
    // The '/' itself is removed too: "a/b.mov" leaves "a", and "/b" leaves the empty text.
    path.erase(slash);
    return base;
}

std::string splitExtension(std::string& path) {
    if (path.size() < 2) return {};
    toForwardSlashes(path);
    const std::string ext = getExtension(path);
    // The lowered extension is returned, while the erase cuts the text as it was written, whatever
    // its case.
    if (!ext.empty()) path.erase(extensionDot(path));
    return ext;
}

std::string replaceExtension(const std::string& path, const char* oldExtensions,
                             const char* newExtension) {
    const std::string p = withForwardSlashes(path);
    const size_t dot = extensionDot(p);
    // A null list is treated as an empty one.
    const TokenList list(oldExtensions != nullptr ? oldExtensions : "", ',');

    std::string suffix = newExtension != nullptr ? newExtension : "";
    // A missing leading dot is added, so "csv" becomes ".csv".
    if (!suffix.empty() && suffix[0] != '.') suffix.insert(0, 1, '.');

    // With an empty list, any extension is cut and the suffix appended: "a.mov" and "a" both give
    // "a.csv" for "csv".
    if (list.isEmpty()) return (dot == std::string::npos ? p : p.substr(0, dot)) + suffix;
    // With a non-empty list and no extension, the suffix is appended too, so "a" gives "a.csv".
    if (dot == std::string::npos) return p + suffix;

    // ext keeps its dot so that it compares directly with the dotted candidates.
    const std::string ext = toLower(p.substr(dot));
    for (const std::string& token : list.tokens) {
        std::string candidate = toLower(token);
        if (candidate.empty() || candidate[0] != '.') candidate.insert(0, 1, '.');
        // For example, "Clip.MOV" with the list "mp4,mov" and new "csv" has ext ".mov", which
        // matches the second token and gives "Clip.csv".
        if (candidate == ext) return p.substr(0, dot) + suffix;
    }
    // When no token matches, the path comes back unchanged except for its slashes.
    return p;
}

std::string cygwinToWindowsPath(const std::string& path) {
    static const std::string prefix = "/cygdrive/";
    if (path.size() < prefix.size() + 2) return path;
    // Index 10 is the first character after the ten-character prefix and index 11 must be its '/';
    // the size check above guarantees both exist.
    if (path.compare(0, prefix.size(), prefix) != 0 || !isLetter(path[10]) || path[11] != '/')
        return path;
    // "/cygdrive/d/clips/a.mov" gives "d:/clips/a.mov", and the drive letter keeps its case.
    return std::string(1, path[10]) + ":/" + path.substr(12);
}
