// A module of the program's own (a shared object built beside it) loaded with dlopen when it
// is first needed, so that the libraries it links are not bound at every start.
//
// A module exports one table of functions as a data symbol; table() loads the module and
// finds that symbol once, and keeps the module loaded for the rest of the process. It never
// throws: when the module cannot be loaded, or holds no such symbol, table() gives null and
// error() the reason ("Cannot load <description> (<path>): <loader's text>"), and every
// later call gives the same until a test names another file.
#pragma once

#include <mutex>
#include <string>

namespace platform {

class LoadableModule {
public:
    // `path`: the module file; `description`: what it is, for the error text ("the LUT
    // baker"); `symbol`: the name of its table.
    LoadableModule(std::string path, std::string description, std::string symbol);
    LoadableModule(const LoadableModule&) = delete;
    LoadableModule& operator=(const LoadableModule&) = delete;

    const void* table();
    std::string error();
    // Tests only: the file loaded from here on (empty: the one given at construction); what
    // an earlier load found is forgotten.
    void setPathForTesting(const std::string& path);

private:
    std::mutex mutex_;
    const std::string builtPath_;
    const std::string description_;
    const std::string symbol_;
    std::string path_;
    bool tried_ = false;
    const void* table_ = nullptr;
    std::string error_;
};

}  // namespace platform
