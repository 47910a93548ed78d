#include "acquisition/volumes.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>

#include <algorithm>
#include <unistd.h>

namespace tarvo {

namespace {

// The source is a function-local static, so it starts out empty; an empty function means the
// system list is used.
std::function<std::vector<MountedVolume>()> &sourceSlot()
{
    static std::function<std::vector<MountedVolume>()> source;
    return source;
}

std::vector<MountedVolume> systemVolumes()
{
    std::vector<MountedVolume> out;
    for (const QStorageInfo &info : QStorageInfo::mountedVolumes()) {
        MountedVolume v;
        v.root = QDir::fromNativeSeparators(info.rootPath());
        v.name = info.name();
        v.fsType = QString::fromLatin1(info.fileSystemType());
        v.valid = info.isValid();
        v.ready = info.isReady();
        v.readOnly = info.isReadOnly();
        // Removability is derived from the mount point alone, not asked of the system.
        v.removable = IsRemovableRoot(v.root);
        v.bytesFree = info.bytesAvailable();
        v.bytesTotal = info.bytesTotal();
        out.push_back(v);
    }
    return out;
}

} // namespace

std::vector<MountedVolume> MountedVolumes()
{
    return sourceSlot() ? sourceSlot()() : systemVolumes();
}

void SetMountedVolumesSource(std::function<std::vector<MountedVolume>()> source) { sourceSlot() = std::move(source); }

bool IsPseudoFileSystem(const QString &fsType)
{
    // Types are matched exactly and with letter case, so any "fuse.*" type not in this list counts
    // as a real file system.
    static const QStringList kPseudo = {
        QStringLiteral("proc"),       QStringLiteral("sysfs"),      QStringLiteral("tmpfs"),
        QStringLiteral("devtmpfs"),   QStringLiteral("devpts"),     QStringLiteral("ramfs"),
        QStringLiteral("cgroup"),     QStringLiteral("cgroup2"),    QStringLiteral("securityfs"),
        QStringLiteral("pstore"),     QStringLiteral("debugfs"),    QStringLiteral("tracefs"),
        QStringLiteral("configfs"),   QStringLiteral("fusectl"),    QStringLiteral("mqueue"),
        QStringLiteral("hugetlbfs"),  QStringLiteral("bpf"),        QStringLiteral("autofs"),
        QStringLiteral("efivarfs"),   QStringLiteral("binfmt_misc"), QStringLiteral("rpc_pipefs"),
        QStringLiteral("nsfs"),       QStringLiteral("squashfs"),   QStringLiteral("fuse.gvfsd-fuse"),
        QStringLiteral("fuse.portal"),
    };
    return kPseudo.contains(fsType);
}

QString WithSlash(const QString &path) { return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/'); }

bool IsRemovableRoot(const QString &root)
{
    const QString r = WithSlash(root);
    for (const QString &base : {QStringLiteral("/media/"), QStringLiteral("/run/media/")})
        if (r.startsWith(base) && r.size() > base.size())
            return true;
    return false;
}

std::vector<AcqVolume> AcqVolumes()
{
    std::vector<AcqVolume> out;
    for (const MountedVolume &m : MountedVolumes()) {
        if (!m.valid || !m.ready || m.readOnly || IsPseudoFileSystem(m.fsType) || m.root.isEmpty())
            continue;
        AcqVolume v;
        v.root = m.root;
        v.name = m.name;
        v.removable = m.removable;
        // Negative byte counts from the source become 0, so a target never reports negative space.
        v.bytesFree = std::max<qint64>(m.bytesFree, 0);
        v.bytesTotal = std::max<qint64>(m.bytesTotal, 0);
        out.push_back(v);
    }
    return out;
}

std::optional<AcqVolume> AcqVolumeOf(const QString &path, const std::vector<AcqVolume> &volumes)
{
    // A trailing slash on both sides keeps root "/mnt/data" from claiming "/mnt/data2". Root "/"
    // matches every path.
    const QString p = WithSlash(QDir::cleanPath(QDir::fromNativeSeparators(path)));
    std::optional<AcqVolume> best;
    // The longest root wins: "/media/usb/run" with roots "/" and "/media/usb" gives "/media/usb".
    // On equal lengths the first listed root is kept.
    for (const AcqVolume &v : volumes)
        if (p.startsWith(WithSlash(v.root)) && (!best || v.root.size() > best->root.size()))
            best = v;
    return best;
}

std::optional<AcqVolume> AcqVolumeNow(const QString &root)
{
    // Each call queries the volumes afresh and matches the root exactly, so a volume that has
    // since become read-only or unready is not found.
    for (const AcqVolume &v : AcqVolumes())
        if (v.root == root)
            return v;
    return std::nullopt;
}

std::optional<long> FolderNameMax(const QString &folder)
{
    // pathconf answers -1 both when there is no limit and on error, and errno is not read, so the
    // two cases look the same to the caller.
    const long max = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    if (max < 0)
        return std::nullopt;
    return max;
}

} // namespace tarvo
