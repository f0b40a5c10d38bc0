#include "clipio/sequence_list.h"

#include <algorithm>
#include <boost/filesystem/exception.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/thread/thread.hpp>
#include <cerrno>
#include <dirent.h>
#include <locale>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <utility>

#include "clipio/digit_text.h"
#include "clipio/natural_order.h"
#include "foundation/logger.h"

namespace fs = boost::filesystem;

namespace {

// The file-name parts of a path, as views into it: the stem less its trailing digits, those
// digits and the extension with its dot, as the file-system library defines file name, stem
// and extension.
struct FileNameParts {
    std::string_view base;
    std::string_view number;
    std::string_view extension;
};

FileNameParts fileNameParts(const std::string& path) {
    std::string_view name(path);
    const size_t slash = name.rfind('/');
    if (name.find_first_not_of('/') == std::string_view::npos) {
        // "", "/", "//": the whole text
    } else if (name.back() == '/') {
        name = ".";  // a trailing separator names the directory itself
    } else if (slash != std::string_view::npos && !(name.compare(0, 2, "//") == 0 && slash < 2)) {
        name.remove_prefix(slash + 1);  // "//host" alone is a root name, kept whole
    }
    FileNameParts parts;
    std::string_view stem = name;
    if (name != "." && name != "..") {
        if (const size_t dot = name.rfind('.'); dot != std::string_view::npos) {
            stem = name.substr(0, dot);
            parts.extension = name.substr(dot);
        }
    }
    size_t numberStart = stem.size();
    while (numberStart > 0 && isDecimalDigit(stem[numberStart - 1])) --numberStart;
    parts.base = stem.substr(0, numberStart);
    parts.number = stem.substr(numberStart);
    return parts;
}

void normaliseExtensions(std::vector<std::string>& extensions) {
    const std::locale locale;
    for (std::string& extension : extensions) {
        for (char& c : extension) c = std::tolower(c, locale);
        size_t begin = 0;
        size_t end = extension.size();
        while (begin < end && std::isspace(extension[begin], locale)) ++begin;
        while (end > begin && std::isspace(extension[end - 1], locale)) --end;
        extension = extension.substr(begin, end - begin);
        if (extension.empty() || extension[0] != '.') extension.insert(0, 1, '.');
    }
}

// Identities (device and inode) of the directories walked so far in one discovery.
using VisitedDirectories = std::set<std::pair<dev_t, ino_t>>;

// True the first time a directory is seen. A directory whose identity cannot be read is
// walked; reading it then reports the failure.
bool firstVisit(const fs::path& directory, VisitedDirectories& visited) {
    struct stat info;
    if (::stat(directory.c_str(), &info) != 0) return true;
    return visited.insert({info.st_dev, info.st_ino}).second;
}

}  // namespace

// Named, not file-local: the listings store below, a type of the library's interface, holds it.
namespace sequence_list_detail {

// The names of one directory in the order the file system lists them ("." and ".." left
// out), each with the type that the listing reports. Links and entries of a type the
// listing does not know are given the status of their path (links followed) when their
// type is first asked for, so a walk costs no status call per plain file or folder.
// Failures throw fs::filesystem_error, as the library's directory iterator does.
class DirectoryListing {
public:
    explicit DirectoryListing(const fs::path& directory) : directory_(directory) {
        struct Closer {
            void operator()(DIR* stream) const { ::closedir(stream); }
        };
        const std::unique_ptr<DIR, Closer> stream(::opendir(directory.c_str()));
        if (!stream) fail("boost::filesystem::directory_iterator::construct");
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(stream.get());
            if (entry == nullptr) {
                if (errno != 0) fail("boost::filesystem::directory_iterator::operator++");
                break;
            }
            const std::string_view name(entry->d_name);
            if (name == "." || name == "..") continue;
            entries_.push_back({std::string(name), typeOfListing(entry->d_type), {}});
        }
    }

    std::size_t size() const { return entries_.size(); }
    const std::string& name(std::size_t i) const { return entries_[i].name; }
    fs::path path(std::size_t i) const { return directory_ / entries_[i].name; }
    bool startsWithDot(std::size_t i) const { return entries_[i].name.front() == '.'; }

    // The entry's type; fs::status_error when its status cannot be read (a link loop, a
    // link into a folder without access), with the reason in error(i).
    fs::file_type type(std::size_t i) {
        Entry& entry = entries_[i];
        if (entry.type == fs::status_unknown) {
            boost::system::error_code error;
            entry.type = fs::status(path(i), error).type();
            if (entry.type == fs::status_error) entry.error = error;
        }
        return entry.type;
    }
    const boost::system::error_code& error(std::size_t i) const { return entries_[i].error; }

private:
    struct Entry {
        std::string name;
        fs::file_type type;  // status_unknown until resolved
        boost::system::error_code error;
    };

    static fs::file_type typeOfListing(unsigned char type) {
        switch (type) {
        case DT_DIR: return fs::directory_file;
        case DT_REG: return fs::regular_file;
        case DT_LNK:
        case DT_UNKNOWN: return fs::status_unknown;
        default: return fs::type_unknown;  // devices, pipes and sockets: neither file nor folder
        }
    }

    [[noreturn]] void fail(const char* what) const {
        throw fs::filesystem_error(what, directory_, boost::system::error_code(errno, boost::system::system_category()));
    }

    fs::path directory_;
    std::vector<Entry> entries_;
};

}  // namespace sequence_list_detail

using sequence_list_detail::DirectoryListing;

// The listings read so far, by the folder's path as the walk spells it, each with the
// failure that ended its reading, if any.
struct FolderListings::Store {
    struct Folder {
        std::unique_ptr<DirectoryListing> listing;
        std::optional<fs::filesystem_error> failure;
    };
    std::map<std::string, Folder> folders;

    // The folder's listing, read on first use; its reading failure is thrown again on every use.
    DirectoryListing& listing(const fs::path& directory) {
        auto [it, added] = folders.try_emplace(directory.string());
        Folder& folder = it->second;
        if (added) {
            try {
                folder.listing = std::make_unique<DirectoryListing>(directory);
            } catch (const fs::filesystem_error& error) {
                folder.failure.emplace(error);
            }
        }
        if (folder.failure) throw fs::filesystem_error(*folder.failure);
        return *folder.listing;
    }
};

FolderListings::FolderListings() : store_(std::make_unique<Store>()) {}
FolderListings::~FolderListings() = default;

namespace {

// A FIFO, device or socket (the listing's type_unknown): never opened as a frame.
bool isSpecialFile(fs::file_type type) {
    return type == fs::fifo_file || type == fs::block_file || type == fs::character_file || type == fs::socket_file ||
           type == fs::type_unknown;
}

bool takesExtension(const std::vector<std::string>& extensions, const std::string& name) {
    const std::string_view extension = fileNameParts(name).extension;
    return extensions.empty() || std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

// Takes the directory's files that pass the filter, orders and groups them, and appends
// the description of every acceptable group. `first` is the directory's first regular file.
void collectSequences(DirectoryListing& listing, std::size_t first, std::vector<ImageBrowserOutput>& sequences,
                      const std::vector<std::string>& extensions) {
    const fs::path directory = listing.path(first).parent_path();
    std::vector<std::string> taken;
    for (std::size_t i = 0; i < listing.size(); ++i) {
        const fs::file_type type = listing.type(i);
        if (type == fs::status_error || (listing.startsWithDot(i) && type == fs::directory_file)) continue;
        // Pipes, devices and sockets are left to the walk, which skips them; a folder or a
        // dangling link named like a frame stays a frame that fails to open.
        if (isSpecialFile(type)) continue;
        const std::string& name = listing.name(i);
        if (takesExtension(extensions, name)) taken.push_back((directory / name).string());
    }
    for (const std::vector<std::string>& group : groupSequenceFiles(naturalSortUnique(std::move(taken)))) {
        ImageBrowserOutput sequence = getImageBrowserOutput(group);
        if (sequence.isValid()) sequences.push_back(sequence);
    }
}

ErrorValue walkDirectory(const fs::path& directory, std::vector<ImageBrowserOutput>& sequences,
                         const std::vector<std::string>& extensions, VisitedDirectories& visited,
                         FolderListings::Store& listings, std::vector<SkippedEntry>* skipped, bool top) {
    ErrorValue result;
    try {
        if (!fs::is_directory(fs::status(directory))) throw ErrorValue("Not a directory or not found");
        if (!firstVisit(directory, visited)) return result;
        DirectoryListing& listing = listings.listing(directory);
        bool collected = false;
        for (std::size_t i = 0; i < listing.size(); ++i) {
            boost::this_thread::interruption_point();
            const fs::file_type type = listing.type(i);
            if (type == fs::status_error) {
                if (skipped != nullptr) skipped->push_back({listing.path(i).string(), listing.error(i).message()});
            } else if (type == fs::directory_file) {
                // A sub-directory that fails only contributes nothing; it is reported as skipped.
                if (!listing.startsWithDot(i))
                    walkDirectory(listing.path(i), sequences, extensions, visited, listings, skipped, false);
            } else if (type == fs::regular_file) {
                if (!collected)
                    collectSequences(listing, i, sequences, extensions);
                collected = true;
            } else if (isSpecialFile(type) && skipped != nullptr && takesExtension(extensions, listing.name(i))) {
                // A FIFO, device or socket named like a frame is never opened.
                skipped->push_back({listing.path(i).string(), kNotRegularFileReason});
            }
        }
    } catch (const fs::filesystem_error& error) {
        if (!top && skipped != nullptr) {
            skipped->push_back({directory.string(), error.code().message()});
            return result;
        }
        result.set("boost:fs: %s", error.what());
    } catch (const ErrorValue& error) {
        result = error;
    } catch (const std::exception& error) {
        result.setMessage(error.what());
    }
    result.append("getSequenceList(%s) failed", directory.string().c_str());
    return result;
}

}  // namespace

ErrorValue getSequenceList(const fs::path& directory, std::vector<ImageBrowserOutput>& sequences,
                           std::vector<std::string> extensions, std::vector<SkippedEntry>* skipped,
                           FolderListings* listings) {
    if (directory.empty()) return ErrorValue();
    normaliseExtensions(extensions);
    VisitedDirectories visited;
    if (listings != nullptr)
        return walkDirectory(directory, sequences, extensions, visited, listings->store(), skipped, true);
    FolderListings own;
    return walkDirectory(directory, sequences, extensions, visited, own.store(), skipped, true);
}

ErrorValue getSequenceList(const fs::path& directory, std::vector<ImageBrowserOutput>& sequences,
                           const std::string& extension, std::vector<SkippedEntry>* skipped,
                           FolderListings* listings) {
    std::vector<std::string> extensions;
    if (!extension.empty()) extensions.push_back(extension);
    return getSequenceList(directory, sequences, std::move(extensions), skipped, listings);
}

SequencePathParts splitSequencePath(const std::string& path) {
    const FileNameParts name = fileNameParts(path);
    return {fs::path(path).parent_path().string(), std::string(name.base), std::string(name.number),
            std::string(name.extension)};
}

std::vector<std::vector<std::string>> groupSequenceFiles(const std::vector<std::string>& files) {
    std::vector<std::vector<std::string>> groups;
    if (files.empty()) return groups;
    FileNameParts reference = fileNameParts(files.front());
    int32_t previous = readDigitRun(reference.number);
    groups.push_back({files.front()});
    for (size_t i = 1; i < files.size(); ++i) {
        const FileNameParts parts = fileNameParts(files[i]);
        const int32_t number = readDigitRun(parts.number);
        if (parts.base != reference.base || parts.extension != reference.extension) {
            reference = parts;
            groups.push_back({files[i]});
        } else if (int64_t{number} - previous != 1) {
            groups.push_back({files[i]});
        } else {
            groups.back().push_back(files[i]);
        }
        previous = number;
    }
    const int count = static_cast<int>(groups.size());
    for (int i = 0; i < count; ++i) {
        const std::vector<std::string>& group = groups[static_cast<size_t>(i)];
        logMessage("Retrieved sequence %d/%d\n[%s --> %s]\n(%d images)", i + 1, count, group.front().c_str(),
                   group.back().c_str(), static_cast<int>(group.size()));
    }
    return groups;
}

ImageBrowserOutput getImageBrowserOutput(const std::vector<std::string>& files) {
    ImageBrowserOutput output;
    if (files.empty()) {
        logError("Neeed at least 2 files in a sequence, got %d", 0);
        return output;
    }
    const SequencePathParts first = splitSequencePath(files.front());
    const SequencePathParts last = files.size() == 1 ? first : splitSequencePath(files.back());
    if (files.size() > 1) {
        auto reject = [&output](const std::string& message) {
            logError("%s", message.c_str());
            output.clear();
            return output;
        };
        if (first.directory != last.directory)
            return reject(formatString("getImageBrowserOutput(): inconsistent input vector: first parent path '%s' != last "
                                       "parent path '%s'",
                                       first.directory.c_str(), last.directory.c_str()));
        if (first.base != last.base)
            return reject(formatString("getImageBrowserOutput(): inconsistent input vector: stem '%s' != '%s'",
                                       first.base.c_str(), last.base.c_str()));
        if (first.extension != last.extension)
            return reject(formatString("getImageBrowserOutput(): inconsistent input vector: extension '%s' != '%s'",
                                       first.extension.c_str(), last.extension.c_str()));
        if (first.number.size() != last.number.size())
            return reject(formatString(
                "getImageBrowserOutput(): different sizes for first number '%s' and last number '%s'",
                first.number.c_str(), last.number.c_str()));
    }
    // A frame number must fit the description's 32-bit frame numbers, or its frames could
    // not be named again.
    bool firstFits = true;
    bool lastFits = true;
    const int32_t firstNumber = readDigitRun(first.number, &firstFits);
    const int32_t lastNumber = readDigitRun(last.number, &lastFits);
    if (!firstFits || !lastFits) {
        logError("getImageBrowserOutput(): frame number '%s' out of range",
                 (firstFits ? last.number : first.number).c_str());
        output.clear();
        return output;
    }
    if (lastNumber < firstNumber) {
        logError("getImageBrowserOutput(): last frame %d before first frame %d", lastNumber, firstNumber);
        output.clear();
        return output;
    }
    output.setSequenceName(SequenceName(first.directory.c_str(), first.base.c_str(),
                                        static_cast<int32_t>(first.number.size()), first.extension.c_str()));
    output.setFirstFrame(firstNumber);
    output.setLastFrame(lastNumber);
    output.setStep(1);
    if (!output.isValid()) logError("non valid output");
    return output;
}
