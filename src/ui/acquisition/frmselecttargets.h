#pragma once
// The target dialog of an acquisition: the volume, folder and name of the
// data file and the space the run may fill. Start of the set-up window loads
// it afresh from AcqDataDir and DataSpaceLimit, shows it modally (ShowModal),
// reads its Tag ("OK" or "CANCEL") and deletes it.
//
// On a disk the limit is in megabytes, editable, and cut to the free space
// less a reserve of 10 MB when the box loses the focus and at Ok; an empty
// box takes back the last valid limit. On a removable volume (mounted below
// /media/ or /run/media/) the run writes into the program folder and copies
// the file at its stop: the limit is then the whole free space in bytes and
// cannot be edited.
//
// Ok leaves AcqDataDir (the folder, with "/"), LastAcqFile (the name and
// ".txt"), DataSpaceLimit and AcqToRemovable, and writes [Acquisition]
// DataPath (the program folder for a removable target) and, on a disk,
// DataSpace. Cancel puts AcqDataDir back as it was at load and writes
// nothing. The file must be a plain file right inside the chosen folder: a
// link or a folder under that name is refused, and so is a name too long for
// a file the run makes of it (the folder's name limit in bytes).
//
// The keys add only the characters of a file name to the name box; a click
// in the file list puts the file's name there up to its last dot, whatever
// it holds. The folder view opens on the data folder, its parents opened.
//
// The volumes come from acquisition/volumes.h, which tests replace.

#include "acquisition/volumes.h"
#include "core/fixed4.h"

#include <QDialog>
#include <QString>
#include <QTimer>

#include <vector>

class QComboBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTreeView;

namespace tarvo {

class TargetNameValidator;

class frmSelectTargets : public QDialog {
    Q_OBJECT

public:
    // Free space kept back on a disk, in megabytes.
    static constexpr int kReserveMb = 10;

    explicit frmSelectTargets(QWidget *parent = nullptr);

    // Shows the dialog modally through the dialog seam; returns the result.
    int ShowModal();

    // "OK" or "CANCEL" once closed.
    QString Tag;

    // The folder chosen in the folder list ("/" separators, no trailing "/"
    // but for a volume root).
    QString folderPath() const { return m_folder; }
    // Chooses a folder as a click in the folder list does.
    void setFolder(const QString &path);
    // Chooses the volume at position `index` of the drive list, as the user
    // does.
    void setDrive(int index);
    // The volumes the drive list offers.
    const std::vector<AcqVolume> &volumes() const { return m_volumes; }
    // The free space shown (megabytes less the reserve on a disk, bytes on a
    // removable volume).
    Fixed4 freeSpace() const { return m_free; }

    QComboBox *drvTarget = nullptr;
    QTreeView *dirTarget = nullptr;
    QListWidget *fileTarget = nullptr;
    QLineEdit *txtTargetFile = nullptr;
    QLineEdit *txtDiskSpace = nullptr;
    QLabel *lblUnit = nullptr;
    QLabel *lblDiskFree = nullptr;
    QLabel *lblDiskTotal = nullptr;
    QPushButton *cmdOk = nullptr;
    QPushButton *cmdCancel = nullptr;
    // "ON" when the volume has free space, "OFF" otherwise.
    QString okTag;

public slots:
    // Cancel, Esc and the close box.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void load();
    void driveChanged(int index);
    void folderChanged(const QString &path);
    void fileClicked(QListWidgetItem *item);
    void nameChanged();
    void limitLeft();
    void confirm();
    void showDiskSpace();
    void fillFiles();
    // Scrolls the folder view to the chosen folder.
    void revealFolder();
    void selectDriveOf(const QString &root);
    // The limit of the box, cut to the free space; the last valid one when
    // the box is empty.
    Fixed4 limitOfBox() const;

    QFileSystemModel *m_folders = nullptr;
    TargetNameValidator *m_nameKeys = nullptr;
    // The folder view scrolls to the chosen folder again after each listing
    // and sort of the model, until the user moves in it.
    bool m_followFolder = false;
    QTimer m_revealTimer;
    std::vector<AcqVolume> m_volumes;
    AcqVolume m_volume;
    bool m_haveVolume = false;
    QString m_folder;
    QString m_dataDirAtLoad;
    Fixed4 m_free;
    Fixed4 m_total;
    QString m_lastValidLimit;
    bool m_changingDrive = false;
};

} // namespace tarvo
