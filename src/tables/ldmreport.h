#pragma once
// The life-data-memory report: every variable of the values list
// LifeDataMemory.tvd (in the program folder), read once from every BMI of the
// tree, into one text file in the acquisition root, LDM_<d-m-yyyy_h-n-s>.txt
// (single-BMI system: LDM_BattSN-<battery serial>_<d-m-yyyy_h-n-s>.txt).
//
// The command asks the application information (the program shows its
// dialog), loads the values list into a private work table (the list model
// of the list windows, one BMI column per BMI node of the tree, no window:
// the user's list windows stay as they are), names the report, opens it,
// reads the cells with the wait window up (value by value over a local
// adapter, in packed sets of at most 30 requests over the Teq gateway) and
// writes it. LdmDumpActive is set for the whole command and the busy flag is
// held for it (nothing is done while another exchange runs); every end
// clears both, drops an unfinished file, closes the wait window and gives
// back the pointer.
//
// File (Latin-1): the acquisition title line, an empty line, "VEHICLE TYPE =
// ", "VEHICLE ID = ", "<km label> = ", an empty line, "Life Data Memory
// values", an empty line, one description line per BMI of the scan mask, an
// empty line, "Time" TAB hh:nn:ss TAB and an empty line (lines end in CR LF);
// then one record per cell in row order and, within a row, in BMI column
// order, each ending in a lone CR:
//   value:  "BMI <n>-<variable name>" TAB and the display text right-aligned
//           in a field of 15 characters (cut to its first 15);
//   failed: the bracketed error text alone (a composite whose part failed
//           gives that part's error); a gateway set that failed as a whole
//           gives "[CAN reception error]" for each of its cells;
// and a CR LF at the end.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace tarvo {

// What the application-information dialog gave.
struct LdmVehicleData {
    QString appType; // "CAR Helectric vehicle" ...
    QString id;
    QString km;
    QString kmLabel = QStringLiteral("Km");
};

// What the program hands the report.
struct LdmReportHost {
    // The keys of the BMI tree's root nodes in tree order; each "BMI01" to
    // "BMI16" becomes a BMI column.
    QStringList rootNodeKeys;
    // The BMIs that answered the last scan (bit n for BMI n; bit 0 the one
    // BMI of a single-BMI system): the description lines.
    std::uint32_t presentMask = 0;
    // Shows the application-information dialog for "SAVE_LDM" and answers
    // what it holds when the user confirmed it; nothing when the dialog was
    // closed without Ok (a termination request): the report then ends.
    std::function<std::optional<LdmVehicleData>()> askApplicationInfo;
    // Enables the toolbar button that opens the last file.
    std::function<void()> enableLastFileButton;
    // The orderly shut-down, when the user does not go on with old BMI
    // software; RunExitApplication when unset.
    std::function<void()> endProgram;
};

enum class LdmOutcome {
    Saved,     // the report was written ("successfully saved.")
    Busy,      // another exchange was running: nothing done
    Declined,  // old BMI software: the user stopped (or ended the program)
    Cancelled, // the application-information dialog closed without Ok: nothing done
    NoReport,  // the values list gave no rows or could not be loaded
    Failed,    // a folder, file or write failed, or the reads failed: reported
};

// The values list's name in the program folder. It is read as every values
// list is (model/listfiles.h), within the same size limit.
inline const QString kLdmValuesList = QStringLiteral("LifeDataMemory.tvd");

// The report's name at `when` (MultiBmiSystem and BatterySerial[0] decide
// its form).
QString LdmReportName(const QDateTime &when);
// The battery serial as a file name piece: characters other than 0-9, A-Z,
// a-z, "_" and "-" become "_", at most 20 characters, "unknown" when empty.
QString LdmSerialPiece(const QString &serial);
// The 15-character value field: right-aligned, cut to its first 15.
QString LdmValueField(const QString &text);

// The command of the menu item "Save lifedata memory (LDM)" and the toolbar
// button DBLDM.
LdmOutcome SaveLdm(const LdmReportHost &host);

} // namespace tarvo
