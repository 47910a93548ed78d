/*
 * Lets the user choose where an acquisition writes: a volume in the combo, a folder in a
 * QFileSystemModel tree, a name typed or taken from the folder's .txt files, and, on a fixed disk,
 * the space to reserve. load fills it all from AcqDataDir; driveChanged and setFolder follow the
 * user's choices, and showDiskSpace sets the unit, the free space, the limit box and okTag, which
 * together with a non-empty name enables Ok. confirm checks the name's length, that the target is
 * a plain file inside the folder and whether to overwrite, then stores the choice in the globals
 * and the ini file. reject puts AcqDataDir back as load found it.
 */
#include "ui/acquisition/frmselecttargets.h"

#include "acquisition/acqdatafile.h"
#include "acquisition/acqstate.h"
#include "core/globals.h"
#include "core/ini.h"
#include "core/numtext.h"
#include "core/seams.h"
#include "core/utilities.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace tarvo {

namespace {

const QString kNotReady = QStringLiteral("Unit is not ready. However, only hard-disk or floppy-disk units") +
                          QLatin1Char('\n') + QStringLiteral("can be selected for data acquisition!");
const QString kOverwrite = QStringLiteral("The file already exists. Do you want to overwrite it?");
const QString kNotPlainFile = QStringLiteral("Invalid target file!");

// std::max shows a negative bound as 0 characters.
QString nameTooLongText(long maxBytes)
{
    return QStringLiteral("The target file name is too long for the chosen folder!\n"
                          "It may hold at most %1 characters.")
        .arg(std::max(maxBytes, 0L));
}

// The characters the keys may add to a file name (the folder separator
// excluded).
bool isNameCharacter(QChar c)
{
    // Only ASCII letters, digits, space, '-', '_', '(' and ')'; a dot is not among them.
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char(' ') || c == QLatin1Char('-') ||
           c == QLatin1Char('_') || c == QLatin1Char('(') || c == QLatin1Char(')');
}

constexpr qint64 kMegabyte = 1024 * 1024;

QString withoutSlash(const QString &path)
{
    // One trailing slash is dropped unless the path is that slash alone: "/data/" gives "/data",
    // "/" stays "/".
    return path.size() > 1 && path.endsWith(QLatin1Char('/')) ? path.chopped(1) : path;
}

QLabel *caption(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

// A refused key or paste beeps.
void beepOnRefusal(QLineEdit *box)
{
    // inputRejected is emitted when the validator refuses a change or the box's length limit is
    // hit.
    QObject::connect(box, &QLineEdit::inputRejected, box, [] { QApplication::beep(); });
}

} // namespace

// Judges each change of the name box by what it adds, as a filter of the
// keys would: added characters must be name characters (a paste is taken
// whole or not at all), while what the box held stays, so a name taken from
// the file list may keep a character the keys cannot type (a dot, for one)
// and still be edited.
class TargetNameValidator : public QValidator {
public:
    explicit TargetNameValidator(QLineEdit *box) : QValidator(box)
    {
        // m_held follows every change of the box, so validate always compares with what the box
        // shows now.
        connect(box, &QLineEdit::textChanged, this, [this](const QString &text) { m_held = text; });
    }
    // The box is about to be given this text whole.
    void allow(const QString &text) { m_held = text; }

    // The added part is what lies between the longest common head and tail of the old and new
    // text. Held "data", input "da.ta": head is 2 ("da"), tail is 2 ("ta"), so only input[2] = '.'
    // is checked, and it is refused. A deletion leaves an empty middle and is always accepted.
    State validate(QString &input, int &) const override
    {
        const qsizetype common = std::min(input.size(), m_held.size());
        qsizetype head = 0;
        while (head < common && input[head] == m_held[head])
            ++head;
        qsizetype tail = 0;
        // The tail is bounded by common - head so head and tail never overlap in the shorter text.
        while (tail < common - head && input[input.size() - 1 - tail] == m_held[m_held.size() - 1 - tail])
            ++tail;
        for (qsizetype i = head; i < input.size() - tail; ++i)
            if (!isNameCharacter(input[i]))
                return Invalid;
        return Acceptable;
    }

private:
    QString m_held;
};

// The window has a title but no close box; leaving it goes through Ok or Cancel.
frmSelectTargets::frmSelectTargets(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral(" Select targets..."));
    setModal(true);

    drvTarget = new QComboBox(this);
    drvTarget->setObjectName(QStringLiteral("drvTarget"));
    drvTarget->setToolTip(QStringLiteral("select the target disk unit"));

    m_folders = new QFileSystemModel(this);
    // The tree lists folders only, without "." and "..", and the model never renames or deletes.
    m_folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    m_folders->setReadOnly(true);
    dirTarget = new QTreeView(this);
    dirTarget->setObjectName(QStringLiteral("dirTarget"));
    dirTarget->setToolTip(QStringLiteral("select the target data acquisition folder"));
    dirTarget->setModel(m_folders);
    // Only the name column is shown, without the header.
    for (int c = 1; c < m_folders->columnCount(); ++c)
        dirTarget->hideColumn(c);
    dirTarget->header()->hide();

    fileTarget = new QListWidget(this);
    fileTarget->setObjectName(QStringLiteral("fileTarget"));
    fileTarget->setToolTip(QStringLiteral("select the target file name or insert it into the edit field below"));

    txtTargetFile = new QLineEdit(this);
    txtTargetFile->setObjectName(QStringLiteral("txtTargetFile"));
    txtTargetFile->setToolTip(QStringLiteral("insert here the target file name or select it from the above list"));
    m_nameKeys = new TargetNameValidator(txtTargetFile);
    txtTargetFile->setValidator(m_nameKeys);
    beepOnRefusal(txtTargetFile);

    txtDiskSpace = new QLineEdit(this);
    txtDiskSpace->setObjectName(QStringLiteral("txtDiskSpace"));
    txtDiskSpace->setToolTip(QStringLiteral("insert here the disk space to be reserved for data acquisition"));
    // The space box takes digits only; the empty text is allowed and is refilled by limitLeft.
    txtDiskSpace->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), txtDiskSpace));
    beepOnRefusal(txtDiskSpace);

    lblUnit = new QLabel(this);
    lblUnit->setObjectName(QStringLiteral("lblUnit"));
    lblDiskFree = new QLabel(this);
    lblDiskFree->setObjectName(QStringLiteral("lblDiskFree"));
    lblDiskTotal = new QLabel(this);
    lblDiskTotal->setObjectName(QStringLiteral("lblDiskTotal"));

    cmdOk = new QPushButton(QStringLiteral("&Ok"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setToolTip(QStringLiteral("confirms the editing (also RETURN key)"));
    cmdOk->setDefault(true);
    cmdOk->setEnabled(false);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setToolTip(QStringLiteral("leaves the editing (also ESC key)"));

    auto *grid = new QGridLayout;
    grid->addWidget(caption(QStringLiteral("Target disk &unit:"), drvTarget, this), 0, 0);
    grid->addWidget(drvTarget, 1, 0);
    grid->addWidget(caption(QStringLiteral("Target &folder:"), dirTarget, this), 2, 0);
    grid->addWidget(dirTarget, 3, 0);
    grid->addWidget(fileTarget, 1, 1, 3, 1);
    grid->addWidget(caption(QStringLiteral("&Target file:"), txtTargetFile, this), 4, 0);
    grid->addWidget(txtTargetFile, 5, 0, 1, 2);

    auto *space = new QHBoxLayout;
    space->addWidget(caption(QStringLiteral("&Data acquisition disk space:"), txtDiskSpace, this));
    space->addWidget(txtDiskSpace);
    space->addWidget(lblUnit);
    space->addStretch(1);
    auto *disk = new QGridLayout;
    disk->addWidget(new QLabel(QStringLiteral("Available disk free space:"), this), 0, 0);
    disk->addWidget(lblDiskFree, 0, 1);
    disk->addWidget(new QLabel(QStringLiteral("Disk capacity:"), this), 1, 0);
    disk->addWidget(lblDiskTotal, 1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(space);
    layout->addLayout(disk);
    layout->addLayout(buttons);

    connect(drvTarget, &QComboBox::currentIndexChanged, this, &frmSelectTargets::driveChanged);
    // The tree's current folder drives the file list through its path in the model.
    connect(dirTarget->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid())
                    folderChanged(m_folders->filePath(current));
            });
    connect(fileTarget, &QListWidget::itemClicked, this, &frmSelectTargets::fileClicked);
    connect(txtTargetFile, &QLineEdit::textChanged, this, &frmSelectTargets::nameChanged);
    connect(cmdOk, &QPushButton::clicked, this, &frmSelectTargets::confirm);
    connect(cmdCancel, &QPushButton::clicked, this, &frmSelectTargets::reject);
    // Both boxes are filtered for the select-all on focus, the space box also for the clamp on
    // leaving it.
    txtTargetFile->installEventFilter(this);
    txtDiskSpace->installEventFilter(this);
    // The model lists the folders in a thread of its own and sorts each
    // listing later: rows come and move above the chosen folder after it was
    // scrolled to, so each listing and each sort scrolls to it again, until
    // the user moves in the view.
    m_revealTimer.setSingleShot(true);
    // A zero-interval single shot: several listings and sorts in one pass of the event loop give
    // one reveal.
    m_revealTimer.setInterval(0);
    connect(&m_revealTimer, &QTimer::timeout, this, &frmSelectTargets::revealFolder);
    const auto followFolder = [this] {
        if (m_followFolder)
            m_revealTimer.start();
    };
    connect(m_folders, &QFileSystemModel::directoryLoaded, this, followFolder);
    connect(m_folders, &QFileSystemModel::layoutChanged, this, followFolder);
    // A press, wheel or key in the tree, its viewport or its scroll bar stops the following, as
    // eventFilter shows.
    for (QObject *view : {static_cast<QObject *>(dirTarget), static_cast<QObject *>(dirTarget->viewport()),
                          static_cast<QObject *>(dirTarget->verticalScrollBar())})
        view->installEventFilter(this);

    load();
}

int frmSelectTargets::ShowModal() { return DialogSeam().execDialog(*this); }

void frmSelectTargets::load()
{
    // The drive list is filled and set with its signals blocked, so no drive
    // change acts while loading.
    // A missing data folder is made (one level); when that fails, or the
    // folder lies on no usable volume, the program folder takes its place.
    QString path = AcqDataDir;
    // Only one level is made; a missing parent makes mkdir fail and the program folder is used.
    if (!QFileInfo(path).isDir() && !QDir().mkdir(path))
        path = ProgramDir();
    // Kept for reject, since driveChanged rewrites AcqDataDir.
    m_dataDirAtLoad = AcqDataDir;
    m_volumes = AcqVolumes();
    std::optional<AcqVolume> volume = AcqVolumeOf(path, m_volumes);
    if (!volume || !QFileInfo(path).isDir()) {
        path = ProgramDir();
        volume = AcqVolumeOf(path, m_volumes);
    }

    {
        const QSignalBlocker block(drvTarget);
        drvTarget->clear();
        for (const AcqVolume &v : m_volumes)
            drvTarget->addItem(v.name.isEmpty() ? v.root : v.root + QStringLiteral("  [") + v.name + QLatin1Char(']'));
    }
    m_haveVolume = bool(volume);
    // With no volume okTag stays OFF and the tree is left without a root, so Ok can never be
    // enabled.
    if (!volume) {
        okTag = QStringLiteral("OFF");
        return;
    }
    m_volume = *volume;
    selectDriveOf(m_volume.root);
    // The tree shows only the chosen volume: the model is rooted at its root and the view starts
    // there.
    m_folders->setRootPath(m_volume.root);
    dirTarget->setRootIndex(m_folders->index(m_volume.root));
    setFolder(path);
    showDiskSpace();
}

void frmSelectTargets::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The chosen folder in view, now that the view has its size.
    revealFolder();
    txtTargetFile->setFocus();
}

void frmSelectTargets::selectDriveOf(const QString &root)
{
    // Signals blocked, so selecting the row does not run driveChanged; with no matching root the
    // row stays as it was.
    const QSignalBlocker block(drvTarget);
    for (std::size_t i = 0; i < m_volumes.size(); ++i)
        if (m_volumes[i].root == root)
            drvTarget->setCurrentIndex(int(i));
}

void frmSelectTargets::setDrive(int index)
{
    // Setting the current index again emits no change signal, so driveChanged is called directly
    // for the same row.
    if (drvTarget->currentIndex() == index)
        driveChanged(index);
    else
        drvTarget->setCurrentIndex(index);
}

void frmSelectTargets::driveChanged(int index)
{
    // m_changingDrive stops reentry while the combo is set back; an index of -1 from an empty
    // combo is ignored.
    if (m_changingDrive || index < 0 || std::size_t(index) >= m_volumes.size())
        return;
    // Ok stays off until the new volume is known; nameChanged at the end turns it on again when
    // allowed.
    cmdOk->setEnabled(false);
    // The volume is read again now; an empty result means it is not ready.
    const std::optional<AcqVolume> now = AcqVolumeNow(m_volumes[std::size_t(index)].root);
    if (!now) {
        MsgBox(kNotReady, MsgIcon::Warning);
        // Back to the volume of the data folder, at its root.
        const std::optional<AcqVolume> previous = AcqVolumeOf(AcqDataDir, m_volumes);
        m_changingDrive = true;
        // The fallback is taken only if it is ready now, then handled by one more driveChanged
        // with the guard off.
        if (previous && AcqVolumeNow(previous->root)) {
            selectDriveOf(previous->root);
            m_changingDrive = false;
            driveChanged(drvTarget->currentIndex());
        } else {
            m_changingDrive = false;
            // No ready volume: the combo keeps showing the refused drive, and okTag OFF keeps Ok
            // disabled.
            m_haveVolume = false;
            okTag = QStringLiteral("OFF");
        }
        return;
    }
    m_volume = *now;
    m_haveVolume = true;
    m_folders->setRootPath(m_volume.root);
    dirTarget->setRootIndex(m_folders->index(m_volume.root));
    setFolder(m_volume.root);
    // AcqDataDir follows the new volume's root; reject restores it.
    AcqDataDir = WithSlash(m_volume.root);
    showDiskSpace();
    nameChanged();
}

void frmSelectTargets::setFolder(const QString &path)
{
    const QString clean = withoutSlash(QDir::cleanPath(path));
    const QModelIndex index = m_folders->index(clean);
    // A path the model does not yet know selects nothing, but the file list is still filled from
    // it.
    if (index.isValid() && dirTarget->currentIndex() != index)
        dirTarget->setCurrentIndex(index);
    m_followFolder = true;
    revealFolder();
    // Selecting the same folder again refills the list only when it is empty.
    if (m_folder != clean || fileTarget->count() == 0)
        folderChanged(clean);
}

void frmSelectTargets::folderChanged(const QString &path)
{
    m_folder = withoutSlash(path);
    fillFiles();
}

void frmSelectTargets::fillFiles()
{
    fileTarget->clear();
    const QDir dir(m_folder);
    // Only *.txt files, sorted by name.
    for (const QString &name : dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name))
        fileTarget->addItem(name);
    // A new folder starts with an empty name.
    txtTargetFile->clear();
}

void frmSelectTargets::fileClicked(QListWidgetItem *item)
{
    if (!item)
        return;
    // The name up to its last dot, whatever it holds: Ok checks it as it
    // checks a typed one.
    const QString name = item->text();
    // "a.b.txt" gives "a.b"; a name without a dot is taken whole. allow comes first so the
    // validator accepts the dot.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? name : name.left(dot);
    m_nameKeys->allow(stem);
    txtTargetFile->setText(stem);
    txtTargetFile->setFocus();
}

void frmSelectTargets::nameChanged()
{
    // Ok needs both a name and okTag "ON".
    cmdOk->setEnabled(!txtTargetFile->text().isEmpty() && okTag == QLatin1String("ON"));
}

void frmSelectTargets::showDiskSpace()
{
    // A removable volume counts bytes and offers all of them; a disk counts
    // megabytes, keeps its reserve back and offers the stored limit, not yet
    // compared with the free space.
    AcqToRemovable = m_volume.removable;
    // With 5120 Mb free on a disk, the offer is 5120 - kReserveMb Mb, never below 0.
    const qint64 unit = AcqToRemovable ? 1 : kMegabyte;
    const QString unitText = AcqToRemovable ? QStringLiteral("byte") : QStringLiteral("Mb");
    m_free = Fixed4(std::max<std::int64_t>(m_volume.bytesFree / unit - (AcqToRemovable ? 0 : kReserveMb), 0));
    m_total = Fixed4(std::int64_t(m_volume.bytesTotal / unit));
    lblDiskTotal->setText(QString::number(m_total.truncated()) + QLatin1Char(' ') + unitText);
    lblDiskFree->setText(QString::number(m_free.truncated()) + QLatin1Char(' ') + unitText);
    lblUnit->setText(unitText);
    // The length limit is the free-space label's length, unit included: "5120 Mb" allows 7
    // characters.
    txtDiskSpace->setMaxLength(int(lblDiskFree->text().size()));
    // A disk shows the stored DataSpaceLimit as it is; limitOfBox cuts it to the free space later.
    txtDiskSpace->setText(QString::number((AcqToRemovable ? m_free : DataSpaceLimit).truncated()));
    txtDiskSpace->setEnabled(!AcqToRemovable);
    m_lastValidLimit = txtDiskSpace->text();
    // okTag is "ON" only while some space is free after the reserve.
    okTag = m_free > Fixed4(0) ? QStringLiteral("ON") : QStringLiteral("OFF");
}

void frmSelectTargets::revealFolder()
{
    // Selected, its parents opened, scrolled into the middle of the view.
    const QModelIndex index = dirTarget->currentIndex();
    // The root itself is never scrolled to.
    if (index.isValid() && index != dirTarget->rootIndex())
        dirTarget->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

bool frmSelectTargets::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::MouseButtonPress || type == QEvent::Wheel || type == QEvent::KeyPress) &&
        (watched == dirTarget || watched == dirTarget->viewport() || watched == dirTarget->verticalScrollBar())) {
        // The user moves in the folder view: it stays where they put it.
        m_followFolder = false;
    }
    if (type == QEvent::FocusIn && (watched == txtTargetFile || watched == txtDiskSpace)) {
        auto *box = static_cast<QLineEdit *>(watched);
        // Queued, so the whole text is selected after the focus-in has been handled.
        QMetaObject::invokeMethod(box, &QLineEdit::selectAll, Qt::QueuedConnection);
    } else if (type == QEvent::FocusOut && watched == txtDiskSpace) {
        limitLeft();
    }
    // Events are only watched, never eaten.
    return QDialog::eventFilter(watched, event);
}

// An empty box uses the last valid limit, text that does not parse gives the free space, and any
// number is cut to the free space: free 5000, box 8000 gives 5000.
Fixed4 frmSelectTargets::limitOfBox() const
{
    QString text = txtDiskSpace->text();
    if (text.isEmpty())
        text = m_lastValidLimit;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok)
        return m_free;
    return std::min(Fixed4(std::int64_t(value)), m_free);
}

void frmSelectTargets::limitLeft()
{
    // The disabled box of a removable volume is left as it is.
    if (!txtDiskSpace->isEnabled())
        return;
    const QString before = txtDiskSpace->text();
    const QString limit = QString::number(limitOfBox().truncated());
    // An empty box is refilled without taking the focus back. Any other text that differs from its
    // limit, "8000" cut to "5000" or "007" shown as "7", is replaced and the focus returns to the
    // box.
    if (before.isEmpty()) {
        txtDiskSpace->setText(limit);
    } else if (limit != before) {
        // Above the free space: cut, and the focus goes back to the box.
        txtDiskSpace->setText(limit);
        QMetaObject::invokeMethod(
            txtDiskSpace, [box = txtDiskSpace] { box->setFocus(); }, Qt::QueuedConnection);
    }
    m_lastValidLimit = txtDiskSpace->text();
}

void frmSelectTargets::confirm()
{
    // The same conditions that enable Ok, checked again since confirm can run without the button.
    if (!m_haveVolume || okTag != QLatin1String("ON") || txtTargetFile->text().isEmpty())
        return;
    const QString folder = WithSlash(m_folder);
    const QString name = txtTargetFile->text();
    const QString path = folder + AcqFileName(name);

    // Every file the run makes of the name must fit its folder.
    const std::optional<long> maxBytes = AcqStemMaxBytes(m_folder, AcqToRemovable);
    if (maxBytes && QFile::encodeName(name).size() > *maxBytes) {
        MsgBox(nameTooLongText(*maxBytes), MsgIcon::Warning);
        txtTargetFile->setFocus();
        return;
    }

    // The file must be a plain file right inside the chosen folder.
    const QFileInfo file(path);
    const QFileInfo dir(m_folder);
    // The file's parent and the folder are compared as canonical paths, so a name that leads
    // elsewhere is refused, as is a symbolic link or an existing non-file.
    const bool inside = dir.isDir() && QFileInfo(file.absolutePath()).canonicalFilePath() == dir.canonicalFilePath();
    if (!inside || file.isSymLink() || (file.exists() && !file.isFile())) {
        MsgBox(kNotPlainFile, MsgIcon::Warning);
        txtTargetFile->clear();
        txtTargetFile->setFocus();
        return;
    }
    // Refusing the overwrite clears the name so another can be given.
    if (file.exists() && MsgBox(kOverwrite, MsgIcon::None, MsgButtons::YesNo, MsgAnswer::Yes) != MsgAnswer::Yes) {
        txtTargetFile->clear();
        txtTargetFile->setFocus();
        return;
    }

    // A removable volume reserves all its free space; a disk uses the box cut to the free space.
    const Fixed4 limit = AcqToRemovable ? m_free : limitOfBox();
    txtDiskSpace->setText(QString::number(limit.truncated()));
    // Tag "OK" and the globals below carry the choice out of the dialog.
    Tag = QStringLiteral("OK");
    LastAcqFile = AcqFileName(name);
    DataSpaceLimit = limit;
    AcqDataDir = folder;
    const QString ini = IniFilePath();
    // A removable target stores the program folder as DataPath and leaves DataSpace unchanged; a
    // disk stores both.
    if (AcqToRemovable) {
        WriteIniString(QStringLiteral("Acquisition"), QStringLiteral("DataPath"), ProgramDir(), ini);
    } else {
        WriteIniString(QStringLiteral("Acquisition"), QStringLiteral("DataSpace"), txtDiskSpace->text(), ini);
        WriteIniString(QStringLiteral("Acquisition"), QStringLiteral("DataPath"), AcqDataDir, ini);
    }
    accept();
}

void frmSelectTargets::reject()
{
    // Tag "CANCEL", and AcqDataDir as load found it, undoing any drive change.
    Tag = QStringLiteral("CANCEL");
    AcqDataDir = m_dataDirAtLoad;
    QDialog::reject();
}

} // namespace tarvo
