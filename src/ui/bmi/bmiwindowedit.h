#pragma once
// The BMI window's value edit and commands: the edit behind Enter and the
// double click, the window's fault reset, constants update and
// identification dialog, and the main window's routes to them. The window
// is reached through its public members; the edit through an EditHost.

namespace tarvo {

class BmiWindow;
class frmMain;

// Installs the edit hook of every BMI window and the BMI menu's routes.
void InstallBmiWindowEdit(frmMain &main);

// The window's commands (the BMI address is the window's number in a
// multi-BMI system, 0 in a single-BMI system).
void DoResetFault(BmiWindow &window);
void DoUpdateConst(BmiWindow &window);
void DoEEPROMvers(BmiWindow &window);
// The edit of the window's selected row.
void EditSelectedValueOf(BmiWindow &window);

} // namespace tarvo
