/*
 * Turns the kernel's mountinfo text into the drive list the browsers show. parseMountInfo splits
 * each line on blanks and keeps mount point, type and source with octal escapes undone.
 * drivesFromMountInfo classifies each row as remote, local or optical, drops the rest, and folds
 * repeated mount points into one entry. SystemDriveSource feeds it /proc/self/mountinfo and a
 * lazily built map from resolved device paths to udev label names. A mutex-guarded shared pointer
 * holds the process-wide source, created on first use.
 */
#include "platform/drive_list.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <sstream>

namespace platform {

namespace {

// Octal escapes of the kernel's mount table ("\040" blank, "\011" tab, "\012" line end,
// "\134" backslash).
std::string unescapeOctal(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        const auto octal = [](char c) { return c >= '0' && c <= '7'; };
        // An escape needs a backslash and exactly three octal digits after it; anything shorter,
        // such as a trailing "\04", is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2]) &&
            octal(field[i + 3])) {
            // Each digit fills three bits: "\040" gives 0<<6 | 4<<3 | 0 = 32, a blank.
            out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
            i += 3;
            continue;
        }
        out += field[i];
    }
    return out;
}

// Only the blank separates fields; runs of blanks give no empty fields, so " a  b" yields "a" and
// "b".
std::vector<std::string_view> splitBlanks(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        const size_t begin = i;
        while (i < line.size() && line[i] != ' ') ++i;
        if (i > begin) fields.push_back(line.substr(begin, i - begin));
    }
    return fields;
}

constexpr std::array<std::string_view, 8> kNetworkTypes = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "sshfs",
                                                          "fuse.sshfs", "davfs"};
constexpr std::array<std::string_view, 2> kOpticalTypes = {"iso9660", "udf"};
constexpr std::array<std::string_view, 3> kRemovableRoots = {"/media", "/run/media", "/mnt"};

template <size_t N>
bool among(const std::array<std::string_view, N>& table, std::string_view value) {
    return std::find(table.begin(), table.end(), value) != table.end();
}

bool atOrUnder(const std::string& path, std::string_view root) {
    // The character after the root must be '/' or the end: "/mnt" and "/mnt/usb" match "/mnt", but
    // "/mntx" does not.
    return path.compare(0, root.size(), root) == 0 && (path.size() == root.size() || path[root.size()] == '/');
}

// The file systems that a block device under the removable roots may not be: the pseudo
// and image file systems that tools mount there.
bool isPseudo(std::string_view type) {
    static constexpr std::array<std::string_view, 14> kPseudo = {
        "proc", "sysfs", "tmpfs", "devtmpfs", "cgroup", "cgroup2", "overlay", "squashfs",
        "autofs", "devpts", "mqueue", "debugfs", "securityfs", "fusectl"};
    return among(kPseudo, type);
}

}  // namespace

std::vector<MountRow> parseMountInfo(std::string_view text) {
    std::vector<MountRow> rows;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::vector<std::string_view> fields = splitBlanks(text.substr(start, end - start));
        start = end + 1;
        // id, parent, major:minor, root, mount point, options, optional fields..., "-",
        // type, source, super options.
        const auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
        // At least six fields must come before "-" (id to options) and two after it (type and
        // source); any other row is skipped.
        if (fields.size() < 7 || dash == fields.end() || dash - fields.begin() < 6 || fields.end() - dash < 3) continue;
        // The type and source follow the separator, whose position varies with the number of
        // optional fields.
        rows.push_back({unescapeOctal(fields[4]), unescapeOctal(dash[1]), unescapeOctal(dash[2])});
    }
    return rows;
}

std::string shareName(const std::string& source) {
    size_t end = source.size();
    while (end > 0 && (source[end - 1] == '/' || source[end - 1] == ':')) --end;
    const std::string trimmed = source.substr(0, end);
    const size_t slash = trimmed.find_last_of("/:");
    // The text after the last '/' or ':' is the share: "srv:/export/media" gives "media".
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::vector<Drive> drivesFromMountInfo(std::string_view text,
                                       const std::function<std::string(const std::string& source)>& labelOf) {
    std::vector<Drive> drives;
    for (const MountRow& row : parseMountInfo(text)) {
        Drive drive;
        drive.mountPoint = row.mountPoint;
        if (among(kNetworkTypes, row.fsType)) {
            drive.type = DriveType::Remote;
            drive.label = shareName(row.source);
        } else if (row.mountPoint == "/" ||
                   (row.source.compare(0, 5, "/dev/") == 0 && !isPseudo(row.fsType) &&
                    std::any_of(kRemovableRoots.begin(), kRemovableRoots.end(),
                                [&](std::string_view root) { return atOrUnder(row.mountPoint, root); }))) {
            drive.type = among(kOpticalTypes, row.fsType) ? DriveType::Optical : DriveType::Local;
            // Only a /dev/ source is looked up, so a root mounted from anything else keeps an
            // empty label.
            if (row.source.compare(0, 5, "/dev/") == 0 && labelOf) drive.label = labelOf(row.source);
        } else {
            continue;
        }
        // A later row for the same mount point overwrites the earlier entry in place, so the top
        // mount wins but keeps the first position.
        const auto same = std::find_if(drives.begin(), drives.end(),
                                       [&](const Drive& d) { return d.mountPoint == drive.mountPoint; });
        if (same != drives.end())
            *same = drive;
        else
            drives.push_back(drive);
    }
    return drives;
}

std::string unescapeLabelLink(const std::string& name) {
    std::string out;
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < name.size(); ++i) {
        // Needs "\x" plus two hex digits; "My\x20Disk" has '2' and '0', giving 2*16+0 = 32, a
        // blank.
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
            hex(name[i + 2]) >= 0 && hex(name[i + 3]) >= 0) {
            out += static_cast<char>(hex(name[i + 2]) * 16 + hex(name[i + 3]));
            i += 3;
            continue;
        }
        out += name[i];
    }
    return out;
}

std::string driveText(const Drive& drive) {
    std::string label = drive.label;
    if (label.empty()) {
        switch (drive.type) {
            case DriveType::Remote: label = "Network Drive"; break;
            case DriveType::Optical: label = "Optical Drive"; break;
            case DriveType::Local: label = "Local Drive"; break;
        }
    }
    return label + "  " + drive.mountPoint;
}

namespace {

std::string resolved(const std::string& path) {
    char buffer[PATH_MAX];
    // When realpath fails, the path is returned as given, so a lookup then compares the unresolved
    // name.
    return realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

// Device path (resolved) to label, from the links of /dev/disk/by-label.
std::map<std::string, std::string> diskLabels() {
    std::map<std::string, std::string> labels;
    const std::string folder = "/dev/disk/by-label";
    DIR* dir = opendir(folder.c_str());
    if (!dir) return labels;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.') continue;
        // The key is the device the link points to, resolved like the sources; emplace keeps the
        // first label if two links resolve alike.
        labels.emplace(resolved(folder + "/" + name), unescapeLabelLink(name));
    }
    closedir(dir);
    return labels;
}

}  // namespace

std::vector<Drive> SystemDriveSource::drives() {
    std::ifstream file("/proc/self/mountinfo");
    if (!file) return {};
    std::ostringstream text;
    text << file.rdbuf();
    std::map<std::string, std::string> labels;
    bool labelsRead = false;
    // The label directory is read at most once per call, and only when a block-device row asks for
    // a label.
    return drivesFromMountInfo(text.str(), [&](const std::string& source) {
        if (!labelsRead) {
            labels = diskLabels();
            labelsRead = true;
        }
        const auto it = labels.find(resolved(source));
        return it == labels.end() ? std::string() : it->second;
    });
}

std::vector<Drive> FakeDriveSource::drives() {
    // The copy is made under the lock, so setDrives from another thread cannot change the list
    // mid-copy.
    std::lock_guard<std::mutex> lock(mutex_);
    return drives_;
}

void FakeDriveSource::setDrives(std::vector<Drive> drives) {
    std::lock_guard<std::mutex> lock(mutex_);
    drives_ = std::move(drives);
}

namespace {

std::mutex sourceMutex;
std::shared_ptr<DriveSource> currentSource;

}  // namespace

std::shared_ptr<DriveSource> driveSource() {
    std::lock_guard<std::mutex> lock(sourceMutex);
    // Created lazily; after setDriveSource(nullptr), the next call builds a fresh system source.
    if (!currentSource) currentSource = std::make_shared<SystemDriveSource>();
    return currentSource;
}

void setDriveSource(std::shared_ptr<DriveSource> source) {
    std::lock_guard<std::mutex> lock(sourceMutex);
    currentSource = std::move(source);
}

}  // namespace platform
