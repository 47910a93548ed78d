#pragma once
// The volumes an acquisition may write to: the valid, ready and writable
// mounted volumes of the system, pseudo file systems (proc, sysfs, tmpfs,
// cgroup ...) left out. A volume is removable when its root lies below
// /media/ or /run/media/, where desktops mount removable media. Tests
// replace the list of mounted volumes.

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace tarvo {

// One mounted volume as the system reports it.
struct MountedVolume {
    QString root;   // mount point, "/" separators, no trailing "/" (but "/" itself)
    QString name;   // the volume's label, possibly empty
    QString fsType; // "ext4", "vfat", "tmpfs" ...
    bool valid = true;
    bool ready = true;
    bool readOnly = false;
    bool removable = false; // the system's list sets it with IsRemovableRoot
    qint64 bytesFree = 0;  // available to this user
    qint64 bytesTotal = 0;
};

// The mounted volumes: QStorageInfo::mountedVolumes() unless a test set
// another source (nullptr restores it).
std::vector<MountedVolume> MountedVolumes();
void SetMountedVolumesSource(std::function<std::vector<MountedVolume>()> source);

// A file system that holds no user files (proc, sysfs, tmpfs ...).
bool IsPseudoFileSystem(const QString &fsType);
// A root below /media/ or /run/media/.
bool IsRemovableRoot(const QString &root);
// The path with one trailing "/" (for prefix tests and folder names).
QString WithSlash(const QString &path);

// An acquisition target.
struct AcqVolume {
    QString root;
    QString name;
    bool removable = false;
    qint64 bytesFree = 0;
    qint64 bytesTotal = 0;
};

// The volumes a target may lie on, in the order the system lists them.
std::vector<AcqVolume> AcqVolumes();
// The volume of the list that holds a path (the longest root that contains
// it); empty when none does.
std::optional<AcqVolume> AcqVolumeOf(const QString &path, const std::vector<AcqVolume> &volumes);
// The same volume as listed now, when it is still there and ready.
std::optional<AcqVolume> AcqVolumeNow(const QString &root);

// The longest file name a folder takes, in the bytes the file system gets
// (pathconf _PC_NAME_MAX); nothing when the system sets no limit or cannot
// tell (a folder that is not there).
std::optional<long> FolderNameMax(const QString &folder);

} // namespace tarvo
