/*
 * Scoped helpers for tests that swap process-wide settings (program directory, regional locale,
 * dialog and clock seams) in their constructors and put the previous ones back in their
 * destructors. ScriptedDialogs records each message box and answers from a queue, and ManualClock
 * advances only when the code under test waits. Further helpers drop file rights when running as
 * root, set fixed protocol globals, read the user event log and extract PDF text.
 */
#include "testsupport.h"

#include "core/eventlog.h"
#include "core/globals.h"
#include "core/numtext.h"
#include "core/utilities.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <sys/fsuid.h>
#include <unistd.h>

namespace tarvo::test {

TempProgramDir::TempProgramDir() : m_previous(ProgramDir()) { SetProgramDir(m_dir.path()); }
TempProgramDir::~TempProgramDir() { SetProgramDir(m_previous); }

// Only as root, the file-system uid and gid are switched to 65534, so file permission checks apply
// as they would to an ordinary user.
UnprivilegedFileRights::UnprivilegedFileRights() : m_uid(::geteuid()), m_gid(::getegid())
{
    if (m_uid == 0) {
        ::setfsgid(65534);
        ::setfsuid(65534);
    }
}

UnprivilegedFileRights::~UnprivilegedFileRights()
{
    if (m_uid == 0) {
        ::setfsuid(m_uid);
        ::setfsgid(m_gid);
    }
}

ScopedLocale::ScopedLocale(const QLocale &locale) : m_previous(RegionalLocale()) { SetRegionalLocale(locale); }
ScopedLocale::~ScopedLocale() { SetRegionalLocale(m_previous); }

// Every call is recorded first, then queued answers are used in order. With none left, the answer
// is Yes for YesNo or YesNoCancel and Ok otherwise.
MsgAnswer ScriptedDialogs::messageBox(MsgIcon icon, const QString &text, MsgButtons buttons,
                                      MsgAnswer defaultAnswer)
{
    shown.push_back({icon, text, buttons, defaultAnswer, QString()});
    if (!answers.empty()) {
        const MsgAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    return buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel ? MsgAnswer::Yes : MsgAnswer::Ok;
}

MsgAnswer ScriptedDialogs::captionedMessageBox(const QString &caption, MsgIcon icon, const QString &text,
                                              MsgButtons buttons, MsgAnswer defaultAnswer)
{
    // Through messageBox, so that what a derived seam records there is kept.
    const MsgAnswer answer = messageBox(icon, text, buttons, defaultAnswer);
    // The caption goes onto the record that messageBox has just appended.
    shown.back().caption = caption;
    return answer;
}

QStringList ScriptedDialogs::texts() const
{
    QStringList out;
    for (const Shown &s : shown)
        out << s.text;
    return out;
}

// With no handler every dialog counts as rejected.
int ScriptedDialogs::execDialog(QDialog &dialog)
{
    return onDialog ? onDialog(dialog) : 0;
}

ScopedDialogs::ScopedDialogs() : m_dialogs(std::make_shared<ScriptedDialogs>()) { SetDialogSeam(m_dialogs); }
ScopedDialogs::~ScopedDialogs() { SetDialogSeam(nullptr); }

// Runs pending events once and advances the manual counter by maxMs, or by 1 when maxMs is not
// positive, so polling loops that wait on this clock always make progress.
void ManualClock::processEventsFor(int maxMs, int)
{
    ++eventPasses;
    QCoreApplication::processEvents();
    ms += maxMs > 0 ? maxMs : 1;
}

ScopedClock::ScopedClock() : m_clock(std::make_shared<ManualClock>()) { SetClockSeam(m_clock); }
ScopedClock::~ScopedClock() { SetClockSeam(nullptr); }

void SetBenchProtocolState()
{
    SystemType = 4;
    MultiBmiSystem = true;
    SynchTimeMs = 300;
    BmiRetries = 0;
    AccessLevel = 2;
    CommBusy = false;
    CommError = false;
    BmiSwVersion.fill(0x31);
}

// Each line loses its first 9 characters; lines of 9 characters or fewer are skipped.
QStringList UserEventTexts()
{
    QStringList out;
    for (const QString &line : ReadTextFile(ProgramPath(QStringLiteral("UserEvents.log"))))
        if (line.size() > 9)
            out << line.mid(9);
    return out;
}

// Gives nullopt when pdftotext is not installed, so callers can skip the check. Pages are split at
// form feeds, and the empty piece after the final form feed is dropped.
std::optional<QStringList> PdfPages(const QString &pdf)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return std::nullopt;
    QProcess p;
    p.start(tool, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

} // namespace tarvo::test
