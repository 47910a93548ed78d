#pragma once
// Answers to the dialogs of an acquisition's Start: the start comment, the
// target dialog (Ok with a file name, or Cancel) and the run window, which
// is left to take a number of samples before its Stop is clicked; the end
// comment is confirmed with its own text.

#include "acquisition/acqstate.h"
#include "acquisition/volumes.h"
#include "common/testsupport.h"
#include "core/globals.h"
#include "ui/acquisition/frmacqcomment.h"
#include "ui/acquisition/frmsampling.h"
#include "ui/acquisition/frmselecttargets.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

namespace tarvo::test {

struct StartScript {
    QString startComment = QStringLiteral("hello");
    QString endComment = QStringLiteral("bye");
    bool commentOk = true;
    // Empty: the target dialog is cancelled.
    QString targetName = QStringLiteral("bench run");
    int samples = 3;
    // Filled in as the dialogs come.
    int runsShown = 0;
    std::int64_t samplesTaken = 0;
    QString runTargetLabel;
};

// The only target volume: a disk at `root` (made when missing) with 100 MB
// free, whose folder "acq" is the data folder; 30 MB allowed.
inline void UseFakeDisk(const QString &root)
{
    QDir().mkpath(root + QStringLiteral("/acq"));
    MountedVolume disk;
    disk.root = root;
    disk.fsType = QStringLiteral("ext4");
    disk.bytesFree = 100LL * 1024 * 1024;
    disk.bytesTotal = 200LL * 1024 * 1024;
    SetMountedVolumesSource([disk] { return std::vector<MountedVolume>{disk}; });
    AcqDataDir = root + QStringLiteral("/acq/");
    DataSpaceLimit = Fixed4(30);
    AcqToRemovable = false;
}

inline void ScriptStart(ScriptedDialogs &dialogs, StartScript &script)
{
    dialogs.onDialog = [&script](QDialog &d) {
        if (auto *comment = dynamic_cast<frmAcqComment *>(&d)) {
            comment->txtComment->setText(comment->endComment ? script.endComment : script.startComment);
            QTest::mouseClick(script.commentOk || comment->endComment ? comment->cmdConfirm : comment->cmdCancel,
                              Qt::LeftButton);
        } else if (auto *targets = dynamic_cast<frmSelectTargets *>(&d)) {
            targets->txtTargetFile->setText(script.targetName);
            QTest::mouseClick(script.targetName.isEmpty() ? targets->cmdCancel : targets->cmdOk, Qt::LeftButton);
        } else if (auto *run = dynamic_cast<frmSampling *>(&d)) {
            ++script.runsShown;
            script.runTargetLabel = run->lblTargetFile->text();
            run->show();
            QElapsedTimer t;
            t.start();
            while (run->run().samples() < script.samples && !run->run().ended() && t.elapsed() < 30000)
                QTest::qWait(5);
            script.samplesTaken = run->run().samples();
            QTest::mouseClick(run->cmdStop, Qt::LeftButton);
            while (run->isVisible() && t.elapsed() < 30000)
                QTest::qWait(5);
        }
        return d.result();
    };
}

} // namespace tarvo::test
