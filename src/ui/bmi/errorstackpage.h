#pragma once
// The last-20-errors page of the BMI window: the read of the BMI's error
// record (direct or in request batches over the Teq gateway), the reset of the
// record and the error list file. The window reaches these through its hooks;
// InstallErrorStackPage puts them in place once at start-up.
//
// Rows 1 to 20 of the page carry the 20 slots (slot 1 the error that
// occurred last): the index label, the error's name from the DIAGNOSTIC list
// and the date it was raised, worked out from the BMI's day counter (420) and
// the slot's stamp. A slot's code and stamp always land in its own row; a read
// failure shows its bracketed text in red in the date cell of the rows it
// leaves unread, never past row 20.

namespace tarvo {

class BmiWindow;

void InstallErrorStackPage();

// The page reads (inside the window's exchange lock).
void ReadErrorStackDirect(BmiWindow &w);
void ReadErrorStackGateway(BmiWindow &w);
// Clears the BMI's error record: every entry writable at the access level is
// written 0 with read-back, 10 ms apart. Nothing while an exchange runs.
void DoResetStack(BmiWindow &w);
// The "Save errors" button: the shown 20 rows into ERRLIST_<date>_<time>.txt
// in the acquisition root.
void SaveErrorList(BmiWindow &w);

} // namespace tarvo
