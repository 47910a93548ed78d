#pragma once
// What every readout of the BMI menu shares: the BMIs it visits, its output
// folder, the battery serial number of a BMI, the date and time pieces of its
// file names, and its files, gathered in memory and written at the end with
// every write checked.
//
// A readout runs as one command (ReadoutRun): it holds the communication-busy
// flag for its run, so the BMI windows' refresh, the all-BMIs update and a
// second command stay out of its waits, and it does nothing when an exchange
// is already running. A folder, file or write failure shows one critical
// message naming the file, leaves a user-event line, and ends the command in
// order: the open file is dropped (an earlier file of that name stays as it
// was), the wait window goes and the pointer is restored by their scopes.
//
// A file (ReadoutFile) is opened where the readout opens it: a temporary file
// beside its target, so a folder that cannot be written shows before the
// BMI's reads. At the end its text is written, synced and read back, and only
// then does it replace a file of the same name. A full disk or a failed write
// never leaves a short file behind a report of success.

#include "core/busyhold.h"
#include "core/fixed4.h"

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QTemporaryFile;

namespace tarvo {

// ---- BMIs visited ------------------------------------------------------------

struct ReadoutBmi {
    std::int16_t index = 0; // 0..15, the BMI number minus 1
    int number = 1;         // 1..16
};

// In a multi-BMI system the root nodes of the BMI tree, given as their keys in
// tree order, whose key is a BMI node "BMI01" to "BMI16" (so "ALL", "ACQ",
// "RST", "ISO" and "SYSENABLE" are passed over); in a single-BMI system index
// 0 once, without looking at the tree.
std::vector<ReadoutBmi> ReadoutBmis(const QStringList &rootNodeKeys);

// ---- Folders, names, numbers -----------------------------------------------------

// The folder of table files and that of the power-method values files, below
// the acquisition root.
QString TableFilesFolder();
QString PowerFilesFolder();

// Format(date, "yyyy-mm-dd") and Format(time, "hh-mm").
QString DatePiece(const QDateTime &when);
QString TimePiece(const QDateTime &when);

// A whole number with at least `digits` digits, zero-padded, a leading "-"
// when negative ("0000": -5 gives -0005, 12345 gives 12345).
QString Digits(std::int64_t value, int digits);
// A raw value's whole part, as the number patterns write it (half away from
// zero).
std::int64_t WholeOf(Fixed4 value);

// Reads one variable into a slot that is 0 before the read; the slot stays 0
// when the read fails. True when it was answered.
bool ReadIntoSlot(std::int16_t index, std::int16_t handle, Fixed4 &slot);

// The battery serial number: 256 x value(374) + value(373), each read once;
// a part that cannot be read counts 0. `highAnswered` tells whether 374 was.
std::int64_t ReadBatterySerial(std::int16_t index, bool *highAnswered = nullptr);

// Sends one data-table request after emptying the receive ring of what other
// exchanges left in it. A table answer names no entry: that an answer which
// came after its wait is never taken for this one rests on the protocol,
// which drains what the BMI still owes before the request goes out
// (bmiframe.h). Both values are 0 unless this request's answer carries them.
bool TableRequest(std::int16_t index, std::int16_t code, std::uint8_t kind, Fixed4 &value1, Fixed4 &value2);

// The file names one command has written, so that two of its BMIs that would
// write one name (equal serial numbers within a minute) do not overwrite each
// other: the later one gets "_BMI<k>" before ".txt". A file of an earlier run
// is still replaced.
class ReadoutNames {
public:
    QString take(const QString &fileName, int bmiNumber);

private:
    QSet<QString> m_taken;
};

// ---- Text ------------------------------------------------------------------------

// A file's text as whole-line writes: each write puts its text and CR LF.
// Texts are kept in Latin-1; callers that need other line ends (a lone CR)
// put them into the text themselves.
class ReadoutText {
public:
    void writeLine(const QString &text);
    void writeRaw(const QString &text);
    QByteArray bytes() const { return m_bytes; }
    int lineCount() const;

private:
    QByteArray m_bytes;
};

// Joins lines with CR LF between them and none after the last.
QString JoinLines(const QStringList &lines);

// ---- Files -------------------------------------------------------------------------

class ReadoutFile {
public:
    ReadoutFile();
    ~ReadoutFile();
    ReadoutFile(const ReadoutFile &) = delete;
    ReadoutFile &operator=(const ReadoutFile &) = delete;

    // Opens for output: a temporary file in the target's folder. False with
    // the reason in errorText() when it cannot be created.
    bool open(const QString &path);
    // Writes the bytes, syncs, reads them back and replaces the target. False
    // with the reason when any step failed; the target is then unchanged.
    bool commit(const QByteArray &bytes);
    // Drops the temporary file (also done by the destructor).
    void discard();

    QString path() const { return m_path; }
    QString errorText() const { return m_error; }

private:
    std::unique_ptr<QTemporaryFile> m_temp;
    QString m_path;
    QString m_error;
};

// ---- The command ---------------------------------------------------------------------

class ReadoutRun {
public:
    // `command` names the command in user-event lines ("Read ocv table 2").
    explicit ReadoutRun(QString command);
    ~ReadoutRun();
    ReadoutRun(const ReadoutRun &) = delete;
    ReadoutRun &operator=(const ReadoutRun &) = delete;

    // True when another exchange held the busy flag at the start: the
    // command then does nothing (its run holds no flag).
    bool refused() const { return !m_hold; }

    // Creates the folder when missing; on failure reports it and answers
    // false.
    bool ensureFolder(const QString &folder);
    // Opens / commits a file; on failure reports it and answers false.
    bool open(ReadoutFile &file, const QString &path);
    bool commit(ReadoutFile &file, const QByteArray &bytes);
    // The one message of a failed command: critical, naming the file, with a
    // user-event line. Later calls add nothing.
    void fail(const QString &what, const QString &path, const QString &reason);
    bool failed() const { return m_failed; }
    // Files written by this command, in order.
    QStringList written() const { return m_written; }

private:
    QString m_command;
    std::optional<CommBusyHold> m_hold;
    bool m_failed = false;
    QStringList m_written;
};

// Selects table `table` (1..3) in the BMI and opens its file in the table
// folder, named "<prefix><table>BATT_SN_<serial>_Date_..time...txt"; false
// (reported) when the command ends.
bool SelectTableAndOpen(ReadoutRun &run, ReadoutNames &names, ReadoutFile &file, const ReadoutBmi &bmi, int table,
                        const QString &prefix, std::int64_t serial);

enum class ReadoutOutcome {
    Completed, // every BMI visited got its file (or its request)
    Busy,      // another exchange was running: nothing done
    Failed,    // a folder, file or write failed: reported, the command ended
};

} // namespace tarvo
