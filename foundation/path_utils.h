// Path texts. '/' is the program's only separator: every function accepts '\' or '/' and
// answers with '/'. Nothing here touches the file system or checks that a path exists.
#pragma once

#include <string>

// Replaces every '\' by '/' in place; returns how many were replaced.
int toForwardSlashes(std::string& path);

// "/x", "c:", "c:/x" and "c:\x" are absolute; "c:x", "1:/x", "x" and "" are not.
bool isAbsolutePath(const std::string& path);
bool isRelativePath(const std::string& path);

// Joins two paths with one '/' between them, removing at most one separator on each side:
// "a/" + "/b" gives "a/b", "a//" + "b" gives "a//b", "" + "b" gives "b", "/" + "b" gives "/b".
std::string joinPath(const std::string& first, const std::string& second);

// The folder part: everything before the last '/', without trailing '/'. "a/b/c" gives
// "a/b", "dir/" gives "dir", "x/y" gives "x", "c:/x" gives "c:", "/abc" and "/" give "/",
// and a path without '/' ("name") gives ".". An empty path gives the empty text.
std::string getDirName(const std::string& path);

// The part after the last '/': the whole path when it has none, "" when it ends with '/'.
std::string getBaseName(const std::string& path);
std::string getBaseName(const char* path);  // null gives ""

// The lower-case extension without its dot; "" when the last '.' is in a folder name or
// there is none.
std::string getExtension(const std::string& path);

// Returns the base name and leaves the folder in path ("." when there is none). A path of
// fewer than two characters gives "" and stays unchanged.
std::string splitFileName(std::string& path);

// Returns the extension (lower case) and removes it, with its dot, from path, however it is
// written there. A path of fewer than two characters gives "" and stays unchanged.
std::string splitExtension(std::string& path);

// Replaces the extension when it is one of the comma-separated oldExtensions (compared
// without regard to case, tokens not trimmed; an empty list matches any extension, also
// none). newExtension may be given with or without its dot; an empty one removes the
// extension.
std::string replaceExtension(const std::string& path, const char* oldExtensions,
                             const char* newExtension);

// "/cygdrive/<letter>/rest" becomes "<letter>:/rest"; every other path comes back unchanged.
std::string cygwinToWindowsPath(const std::string& path);
