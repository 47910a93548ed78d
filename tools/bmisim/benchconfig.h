#pragma once
// The bench's JSON file:
//
//   {
//     "bitrate": 250000,          // pace frames at this bit rate; 0 or absent: no pacing
//     "accessLevel": 2,           // level granted at start (-1 logged out)
//     "accessPatterns": ["0011223344556677", "", "8899AABBCCDDEEFF"],
//                                 // test access codes of levels 0..2 (16 hex digits; "" none)
//     "bmis": [
//       { "number": 1,            // BMI number 1..16 (0: the one BMI of a single-BMI system)
//         "variables": {
//           "H0463": { "type": 6, "value": 1234, "read": 0, "write": 2 },
//           "550":   { "type": 0, "value": 0 },
//           "400":   { "type": 2, "value": 0, "ldmError": true }
//         },
//         "swVersion": 49,        // software version byte (handle 317)
//         "swDate": "2004-01-10", // software release date (handles 637, 638, 639)
//         "constantsStatus": 0,   // status of the constants-update answer
//         "eeprom": { "versions": [1, 2, 3, 4, 5], "code": 123456, "status": 0,
//                     "statuses": { "versionsRead": 1, "codeWrite": 2 } },
//                                 // statuses: one exchange's status in place of "status"
//                                 // (versionsRead, versionsWrite, codeRead, codeWrite)
//         "tables": { "1": { "111": [3650] }, "2": { "0": [100, 3900] } },
//         "curves": { "1": { "ocv": {"first": [3400, 120, 15], "step": [4, 1, 0]},
//                            "high": [[250, 3500], [260, 3510]], "low": ... } },
//                                 // whole tables: see tablecurves.h
//         "hwVerdicts": [0, 1, 0], // verdicts 760..762 after a PWM1, PWM2, DC heater run
//         "refuseWrites": ["H0675", 759], // writes answered with "no access"
//         "answerDelayMs": 0,     // every answer this many milliseconds after its request
//         "tableAnswerDelayMs": 300 // data-table answers this much later still (a BMI that
//                                 // answers table requests late, against a short frame wait)
//       }
//     ]
//   }
//
// Handles are written "H" and four digits or as plain numbers; "read" and
// "write" default to 0 and 2. The error record is made of such variables:
// codes 297..316 (type 2), day stamps 596..615 (type 6) and the day counter
// 420 (type 6). Every BMI answers handle 351 with its number
// unless the file gives that handle. Table entries hold one or two signed
// 16-bit values under their table code 0..255 (not 230..232 or 235).

#include "bmisim/simbmi.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tarvo::bmisim {

// The access patterns of levels 0..2 (the test codes the BMIs accept).
using AccessPattern = std::array<std::uint8_t, 8>;
using AccessPatterns = std::array<std::optional<AccessPattern>, 3>;

struct BenchConfig {
    std::vector<SimBmi> bmis;
    std::uint32_t bitrate = 0;
    int accessLevel = 2;
    AccessPatterns accessPatterns;
};

// 16 hexadecimal digits, byte 0 first; nothing for any other text.
std::optional<AccessPattern> ParseAccessPattern(const QString &text);

// False with a reason when the text is not a valid bench file.
bool ParseBenchConfig(const QByteArray &json, BenchConfig &config, QString &error);
bool LoadBenchConfig(const QString &path, BenchConfig &config, QString &error);

} // namespace tarvo::bmisim
