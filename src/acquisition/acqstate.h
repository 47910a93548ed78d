#pragma once
// The acquisition's own shared state, set by the target and comment dialogs
// and read by the run: where the run writes and the two notes of its file.
// One thread only, so no locking. The folders, the file name and the space
// limit live with the rest of the program state (core/globals.h).

#include <QString>

namespace tarvo {

// The chosen target is a removable volume: the run writes its file in the
// program folder and copies it into AcqDataDir when it stops; the space limit
// is then in bytes, otherwise in megabytes.
inline bool AcqToRemovable = false;
// The notes written at the start and at the end of the data file.
inline QString AcqStartComment;
inline QString AcqEndComment;

} // namespace tarvo
