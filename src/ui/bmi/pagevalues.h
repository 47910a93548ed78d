#pragma once
// The page values file (.tvp) of a BMI window: save the writable values of the
// shown page, load a file into the page as pending values, send the pending
// values into the BMI. The main window's BMI menu reaches these through
// InstallPageValuesCommands (Load page, Save page, Send values to BMI).
//
// Values are this window's own: the save takes the raw value each row shows
// as read or loaded here and leaves out entries this window never read, so a
// file of one BMI never carries another BMI's values; the load keeps the
// pending value with its row, and the send writes that value. A value outside
// its variable's range (the value edit's rule) is not loaded, and the send
// checks it again: nothing is clamped into the BMI.

#include <QString>

namespace tarvo {

class BmiWindow;

void DoSavePage(BmiWindow &w, const QString &file);
void DoLoadPage(BmiWindow &w, const QString &file);
void DoSendPage(BmiWindow &w);

void InstallPageValuesCommands();

} // namespace tarvo
