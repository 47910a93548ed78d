// The volumes an acquisition may write to.

#include "acquisition/volumes.h"

#include "common/testsupport.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

class VolumesTest : public ::testing::Test {
protected:
    // Puts the system's own volume list back, so a fake source set by use does not reach the next
    // test.
    ~VolumesTest() override { SetMountedVolumesSource(nullptr); }
    void use(std::vector<MountedVolume> list)
    {
        // The lambda captures the list by value, so the source stays valid after use returns.
        SetMountedVolumesSource([list] { return list; });
    }
    static MountedVolume volume(const char *root, const char *fs)
    {
        MountedVolume v;
        v.root = QString::fromLatin1(root);
        v.fsType = QString::fromLatin1(fs);
        // Every fake volume reports the same 1000 free bytes out of 2000.
        v.bytesFree = 1000;
        v.bytesTotal = 2000;
        return v;
    }
};

} // namespace

TEST_F(VolumesTest, OnlyValidReadyWritableVolumesOfRealFileSystemsAreOffered)
{
    MountedVolume gone = volume("/mnt/gone", "ext4");
    gone.valid = false;
    MountedVolume notReady = volume("/media/user/CDROM", "iso9660");
    notReady.ready = false;
    MountedVolume readOnly = volume("/mnt/ro", "ext4");
    readOnly.readOnly = true;
    MountedVolume usb = volume("/media/user/USB STICK", "vfat");
    usb.removable = true;
    MountedVolume sd = volume("/run/media/user/SD", "exfat");
    sd.removable = true;
    // The pseudo file systems proc, sysfs, tmpfs, devtmpfs and cgroup2 are left out, as are the
    // invalid, not-ready and read-only volumes. The rest are kept in listing order.
    use({volume("/", "ext4"), volume("/proc", "proc"), volume("/sys", "sysfs"), volume("/run", "tmpfs"),
         volume("/dev", "devtmpfs"), volume("/sys/fs/cgroup", "cgroup2"), gone, notReady, readOnly,
         volume("/home", "xfs"), usb, sd});

    const std::vector<AcqVolume> list = AcqVolumes();
    QStringList roots;
    for (const AcqVolume &v : list)
        roots << v.root + (v.removable ? QStringLiteral(" (removable)") : QString());
    EXPECT_EQ(roots, QStringList({QStringLiteral("/"), QStringLiteral("/home"),
                                  QStringLiteral("/media/user/USB STICK (removable)"),
                                  QStringLiteral("/run/media/user/SD (removable)")}));
    EXPECT_EQ(list[0].bytesFree, 1000);
    EXPECT_EQ(list[0].bytesTotal, 2000);
}

TEST_F(VolumesTest, RemovableRootsLieBelowTheDesktopsMediaFolders)
{
    struct Case {
        const char *root;
        bool removable;
    };
    // Only a folder strictly below /media or /run/media counts as removable. The bare folders, a
    // trailing slash, a lookalike prefix such as /mediafiles and "media" deeper in a path do not.
    const Case cases[] = {
        {"/media/user/USB", true}, {"/media/USB", true}, {"/run/media/user/SD", true},
        {"/media", false},         {"/media/", false},   {"/run/media", false},
        {"/mediafiles/x", false},  {"/", false},         {"/mnt/usb", false},
        {"/home/media/user", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsRemovableRoot(QString::fromLatin1(c.root)), c.removable) << c.root;
}

TEST_F(VolumesTest, APathBelongsToTheLongestRootThatHoldsIt)
{
    use({volume("/", "ext4"), volume("/home", "ext4"), volume("/media/u/USB", "vfat")});
    const std::vector<AcqVolume> list = AcqVolumes();
    struct Case {
        const char *path;
        const char *root;
    };
    // Roots match by whole path components, so /homework falls to /. The path is cleaned first, so
    // /home/../etc belongs to /.
    const Case cases[] = {
        {"/home/user/acq/", "/home"}, {"/home", "/home"},           {"/homework/x", "/"},
        {"/media/u/USB/a", "/media/u/USB"}, {"/media/u/USB", "/media/u/USB"}, {"/tmp", "/"},
        {"/home/../etc", "/"},
    };
    for (const Case &c : cases) {
        const auto v = AcqVolumeOf(QString::fromLatin1(c.path), list);
        ASSERT_TRUE(v.has_value()) << c.path;
        EXPECT_EQ(v->root, QString::fromLatin1(c.root)) << c.path;
    }
    // An empty volume list yields no volume for any path.
    EXPECT_FALSE(AcqVolumeOf(QStringLiteral("/x"), {}).has_value());

    // The same volume now: gone once the system no longer lists it.
    EXPECT_TRUE(AcqVolumeNow(QStringLiteral("/media/u/USB")).has_value());
    use({volume("/", "ext4")});
    EXPECT_FALSE(AcqVolumeNow(QStringLiteral("/media/u/USB")).has_value());
}

TEST_F(VolumesTest, TheSystemListHoldsTheProgramsOwnVolume)
{
    // Uses the real system list, which must hold a volume for the current folder with a positive
    // size.
    SetMountedVolumesSource(nullptr);
    const auto v = AcqVolumeOf(QDir::currentPath(), AcqVolumes());
    ASSERT_TRUE(v.has_value());
    EXPECT_GT(v->bytesTotal, 0);
    EXPECT_EQ(v->removable, IsRemovableRoot(v->root));
}
