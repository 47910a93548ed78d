// The BMI tree: the scan of the bus, the BMI and page nodes, the command
// nodes, and the automatic store that follows the start-up scan.
#include "ui/main/bmitree.h"

#include "core/eventlog.h"
#include "core/globals.h"
#include "core/seams.h"
#include "core/utilities.h"
#include "bmi/bmibatch.h"
#include "bmi/bmicommands.h"
#include "bmi/bmiidentity.h"
#include "can/linkui.h"
#include "ui/acquisition/frmattesa.h"
#include "ui/main/frmmain.h"

#include <QProgressBar>
#include <QLabel>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace tarvo {

namespace {

bool g_exitStarted = false;

bool gatewayAdapter() { return CanHardwareType == 102 || CanHardwareType == 103; }

void setPresent(std::int32_t n)
{
    if (n >= 0 && n <= 16)
        PresentBmiMask |= std::uint32_t(1) << n;
}

QTreeWidgetItem *makeNode(const QString &key, const QString &text, const QString &image, const QString &tag,
                          const QIcon &icon)
{
    auto *node = new QTreeWidgetItem;
    node->setText(0, text);
    node->setData(0, kTreeKeyRole, key);
    node->setData(0, kTreeImageRole, image);
    if (!tag.isEmpty())
        node->setData(0, kTreeTagRole, tag);
    node->setIcon(0, icon);
    return node;
}

} // namespace

// ---- BMI windows ---------------------------------------------------------------

bool BmiFormExists(int n) { return n >= 1 && n <= 16 && BmiWindows[std::size_t(n)] != nullptr; }

void UnloadBmiWindow(int n)
{
    if (!BmiFormExists(n))
        return;
    BmiWindowPort *window = BmiWindows[std::size_t(n)];
    window->Unload();
    BmiWindows[std::size_t(n)] = nullptr;
}

// ---- Lists and nodes ------------------------------------------------------------

std::vector<std::int32_t> ParseBmiList(const QString &list)
{
    std::vector<std::int32_t> out;
    for (const QString &entry : list.split(QLatin1Char('-'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = entry.trimmed().toInt(&ok);
        if (ok)
            out.push_back(n);
    }
    return out;
}

QString TreeNodeKey(const QTreeWidgetItem *node) { return node ? node->data(0, kTreeKeyRole).toString() : QString(); }
QString TreeNodeTag(const QTreeWidgetItem *node) { return node ? node->data(0, kTreeTagRole).toString() : QString(); }
QString TreeNodeImage(const QTreeWidgetItem *node)
{
    return node ? node->data(0, kTreeImageRole).toString() : QString();
}

QTreeWidgetItem *FindTreeNode(const QTreeWidget *tree, const QString &key)
{
    if (!tree)
        return nullptr;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(tree)); *it; ++it)
        if (TreeNodeKey(*it) == key)
            return *it;
    return nullptr;
}

QString BmiNodeKey(int n) { return QStringLiteral("BMI") + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

void MarkExitStarted(bool started) { g_exitStarted = started; }
bool ExitStarted() { return g_exitStarted; }

// ---- The main window's tree members ----------------------------------------------

void frmMain::SetAutoStoreHandler(AutoStoreHandler handler) { m_autoStore = std::move(handler); }

void frmMain::AddBmiNode(std::int16_t n)
{
    ++BmiNodeCount;
    const QString key = BmiNodeKey(n);
    QTreeWidgetItem *bmi = makeNode(key, QStringLiteral("BMI ") + QString::number(n), QStringLiteral("BMI"),
                                    QStringLiteral("ON"), imglstTree.icon(QStringLiteral("BMI")));
    treeBMI->addTopLevelItem(bmi);
    for (const TreePageNode &page : kTreePageNodes) {
        const QString image = QString::fromLatin1(page.image);
        bmi->addChild(makeNode(key + QString::fromLatin1(page.suffix), QString::fromLatin1(page.text), image,
                               QString(), imglstTree.icon(image)));
    }
    treeBMI->update();
}

void frmMain::PopolaTreeView(bool saveDb, const QString &sSelectedBMIs)
{
    // 1. A fresh scan.
    BmiSwVersion.fill(0);
    BmiNodeCount = 0;
    PresentBmiMask = 0;
    ShowCanActivity(true, false);

    // 2. The wait window, unless the caller shows it already.
    frmAttesa &wait = WaitForm();
    if (!wait.isVisible()) {
        wait.progbarDoing->setRange(0, 100);
        wait.progbarDoing->setValue(0);
        wait.show();
        wait.Refresh();
    }
    const auto advance = [&wait] { wait.SetProgress(wait.progbarDoing->value() + 3); };
    const auto breakDetected = [&wait] {
        wait.lblDoing->setText(QStringLiteral("...break detected."));
        wait.Refresh();
        WaitMs(1000);
    };

    // 3. The scan, by system kind.
    bool escape = false;
    if (MultiBmiSystem) {
        std::vector<std::int32_t> list = ParseBmiList(sSelectedBMIs);
        WaitMs(250);
        if (gatewayAdapter()) {
            if (BmiScanBatch(list, escape)) {
                for (const std::int32_t n : list) {
                    if (n <= 0)
                        continue;
                    BmiReadIdentityBatch(n, escape);
                    if (ExitStarted())
                        return;
                    if (!escape) {
                        setPresent(n);
                        AddBmiNode(std::int16_t(n));
                    }
                }
            }
            if (escape)
                breakDetected();
        } else if (BmiScan(list, escape)) {
            for (const std::int32_t n : list) {
                advance();
                if (n < 0)
                    continue;
                if (!escape) {
                    BmiReadIdentity(n, escape);
                    if (ExitStarted())
                        return;
                    if (!escape) {
                        setPresent(n);
                        AddBmiNode(std::int16_t(n));
                    }
                }
                if (escape) {
                    breakDetected();
                    break;
                }
            }
        }
    } else {
        WaitMs(250);
        advance();
        if (BmiIsPresent(0, escape) && !escape) {
            if (gatewayAdapter())
                BmiReadIdentityBatch(0, escape);
            else
                BmiReadIdentity(0, escape);
            if (ExitStarted())
                return;
            if (!escape) {
                PresentBmiMask = 1;
                AddBmiNode(1);
            }
        }
        if (escape)
            breakDetected();
    }

    // 4.
    ShowCanActivity(false, false);

    // 5. Nobody answered.
    if (BmiNodeCount == 0) {
        MsgBox(QStringLiteral("No BMI connected to TARVOmonitor!"), MsgIcon::Error, MsgButtons::Ok);
        DisableLevelFunctions();
        return;
    }

    // 6. The command nodes after the BMI nodes.
    const auto command = [this](const char *key, const char *text, const char *image, const char *tag) {
        const QString imageKey = QString::fromLatin1(image);
        treeBMI->addTopLevelItem(makeNode(QString::fromLatin1(key), QString::fromLatin1(text), imageKey,
                                          QString::fromLatin1(tag), imglstTree.icon(imageKey)));
    };
    command("ALL", "ALL BMIs", "ALL_BMI", "ON");
    command("ACQ", "Data acquisition", "DATA_ACQ", "");
    command("RST", "Reset BMIs", "RESET", "");
    if (MultiBmiSystem)
        command("SYSENABLE", "System Enable", "SYSDISABLE", "");

    // 7. The BMI identified last runs old software.
    if (OldBmiSoftware) {
        const MsgAnswer answer = MsgBox(
            QStringLiteral("Warning: you are using a new version of TARVOmonitor with an old version of BMI software.") +
                QStringLiteral("\r\n") + QStringLiteral("Some functions could not work proprerly. Do you want to continue?"),
            MsgIcon::Question, MsgButtons::YesNo);
        if (answer == MsgAnswer::No)
            RunExitHook();
        return;
    }

    // 8. The automatic store.
    if (saveDb) {
        wait.lblDoing->setText(QStringLiteral("Storing information. Wait please..."));
        wait.Refresh();
        if (m_autoStore)
            m_autoStore();
        else
            LogUserEvent(QStringLiteral("Automatic store of the scanned batteries not available in this version"));
        if (ExitStarted())
            return;
    }

    // 9.
    setEnabled(true);
    activateWindow();
    setFocus();
}

} // namespace tarvo
