#pragma once
// The bench's JSON file:
//
//   {
//     "bitrate": 250000,          // pace frames at this bit rate; 0 or absent: no pacing
//     "accessLevel": 2,           // level granted at start (-1 logged out)
//     "bmis": [
//       { "number": 1,            // BMI number 1..16 (0: the one BMI of a single-BMI system)
//         "variables": {
//           "H0463": { "type": 6, "value": 1234, "read": 0, "write": 2 },
//           "550":   { "type": 0, "value": 0 }
//         } }
//     ]
//   }
//
// Handles are written "H" and four digits or as plain numbers; "read" and
// "write" default to 0 and 2. Every BMI answers handle 351 with its number
// unless the file gives that handle.

#include "bmisim/simbmi.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace tarvo::bmisim {

struct BenchConfig {
    std::vector<SimBmi> bmis;
    std::uint32_t bitrate = 0;
    int accessLevel = 2;
};

// False with a reason when the text is not a valid bench file.
bool ParseBenchConfig(const QByteArray &json, BenchConfig &config, QString &error);
bool LoadBenchConfig(const QString &path, BenchConfig &config, QString &error);

} // namespace tarvo::bmisim
