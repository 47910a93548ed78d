#pragma once
// The BMI window's Print button: the shown page as a report file in the
// acquisition root, on paper, or (at the user's choice) the export of every
// BMI's pages. InstallPageReport puts the button's hook in place.

#include <cstdint>

namespace tarvo {

class BmiWindow;

void InstallPageReport();
void PrintButton(BmiWindow &w);

// The battery serial number of the report from variables 373 and 374 of the
// window's BMI, read inside the window's exchange lock; -1 without reads
// while another exchange runs.
std::int64_t ReadReportSerial(BmiWindow &w);

} // namespace tarvo
