#pragma once
// The shared program state: set by start-up and the configuration dialog,
// read across the program. One thread only, so no locking.

#include "core/fixed4.h"

#include <QDate>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

namespace tarvo {

class clsBMIvar;

inline std::int16_t CanHardwareType = 0;   // adapter code (2, 3, 15, 43, 101, 102, 103)
inline std::int16_t CanChannel = 0;        // 0-based Vector channel
inline std::int32_t SystemType = 0;        // 0..5
inline bool MultiBmiSystem = false;
inline QString TeqLinkKind;                // "Serial" or "TCPIP"
inline QString TeqPortParam;               // serial port name or TCP port
inline QString TeqPhoneNumber;
inline std::int16_t SynchTimeMs = 1000;    // length of one frame wait
inline std::int16_t BmiRetries = 0;        // 0 until the configuration dialog was opened
inline std::int16_t AccessLevel = 0;       // level the BMIs granted last (-1 logged out)
inline bool CommBusy = false;
inline bool CommError = false;
inline std::int32_t BmiLastError = 0;
inline bool DriverOpenFailed = false;
inline bool BmiAccessDenied = false;

inline std::array<std::uint8_t, 16> BmiSwVersion{};
inline std::array<std::uint8_t, 16> BmiSwIntRev{};
inline std::array<QDate, 16> BmiSwDate{};
inline std::array<QString, 16> BmiSerial{};
inline std::array<QString, 16> BatteryIdText{};
inline std::array<QString, 16> BatterySerial{};
inline std::uint8_t MbsSwVersion = 0;

inline std::int16_t FormatBmiIndex = 0;
// Raw values of the further handles of a composite, positions 1 to 5
// (element 0 is unused).
inline std::array<Fixed4, 6> MultiPartValue{};
// The definition a procedure is working on.
inline std::shared_ptr<clsBMIvar> CurrentBMIvar;

// BMIs whose constants were changed and not yet stored, by BMI number
// (0 in a single-BMI system).
inline std::array<bool, 17> ConstantsChanged{};

// Acquisition folders and limits, prepared by start-up.
// Where acquisition files go, always ending in "/".
inline QString AcqDataDir;
// The last acquisition file (a name inside AcqDataDir), or empty.
inline QString LastAcqFile;
// The spreadsheet program, or empty.
inline QString ExcelAppPath;
// Megabytes acquisitions may fill.
inline Fixed4 DataSpaceLimit;
inline bool AcqWindowOpen = false;
// The life-data-memory report is running (its work table stands in for the
// acquisition list meanwhile).
inline bool LdmDumpActive = false;
// Column width of the multi-BMI lists, in twips.
inline float BmiColumnWidth = 1000;

inline bool MonitoringUIOn = false;
inline bool MonitoringTempOn = false;
inline bool MonitoringMiscOn = false;

} // namespace tarvo
