// The drives that the file browsers list, read from the kernel's mount table alone.
//
// Listed are the root "/", block-device mounts at or under /media, /run/media and /mnt, and
// network mounts anywhere (nfs, nfs4, cifs, smb3, smbfs, sshfs, davfs); pseudo file systems
// (proc, sysfs, tmpfs, cgroup, overlay, squashfs, autofs ...) are never listed below the root.
// Nothing here calls into a mounted file system: the rows come from /proc/self/mountinfo and
// the volume labels from the links in /dev/disk/by-label. A mount point mounted over again is
// listed once, with its top mount, where it first appeared. Malformed rows are skipped.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class DriveType { Local, Remote, Optical };

struct Drive {
    std::string mountPoint;
    std::string label;  // the volume label, or a remote mount's share name; may be empty
    DriveType type = DriveType::Local;
};

// One row of a mountinfo table: the mount point and source with their octal escapes
// ("\040" for a blank) undone.
struct MountRow {
    std::string mountPoint;
    std::string fsType;
    std::string source;
};

std::vector<MountRow> parseMountInfo(std::string_view text);

// The drives of a mountinfo table; labelOf gives the volume label of a block device source
// ("" when it has none).
std::vector<Drive> drivesFromMountInfo(std::string_view text,
                                       const std::function<std::string(const std::string& source)>& labelOf);

// The last component of a network source: "//srv/media" and "srv:/export/media" give
// "media"; trailing '/' and ':' are ignored ("u@host:/" gives "u@host").
std::string shareName(const std::string& source);

// "\x20"-style escapes of udev's link names undone ("My\x20Disk" is "My Disk").
std::string unescapeLabelLink(const std::string& name);

// The text of a drive's row: its label, or "Network Drive", "Optical Drive" or "Local Drive"
// by type when it has none, two blanks and the mount point ("Data  /media/u/Data").
std::string driveText(const Drive& drive);

// Where the browsers get their drives from: the system by default; tests put a fake in.
class DriveSource {
public:
    virtual ~DriveSource() = default;
    virtual std::vector<Drive> drives() = 0;
};

// /proc/self/mountinfo with the labels of /dev/disk/by-label; a table that cannot be read
// gives no drives.
class SystemDriveSource : public DriveSource {
public:
    std::vector<Drive> drives() override;
};

// A list that the test sets and changes.
class FakeDriveSource : public DriveSource {
public:
    explicit FakeDriveSource(std::vector<Drive> drives = {}) : drives_(std::move(drives)) {}
    std::vector<Drive> drives() override;
    void setDrives(std::vector<Drive> drives);

private:
    std::mutex mutex_;
    std::vector<Drive> drives_;
};

// The process-wide source (the system's until one is set); setting null restores the
// system's. Thread-safe.
std::shared_ptr<DriveSource> driveSource();
void setDriveSource(std::shared_ptr<DriveSource> source);

}  // namespace platform
