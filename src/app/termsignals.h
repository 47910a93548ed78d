#pragma once
// SIGTERM, SIGINT and SIGHUP (a desktop session ending, `kill`, Ctrl+C in a
// terminal, a terminal closed) end the program through its orderly shut-down,
// as the main window's close does when the session ends: nothing is asked,
// every open message box and modal dialog is closed as Cancel
// (RequestTermination, shutdown.h), and an exchange with the BMIs that is
// running is let finish first.
//
// The handler only writes the signal's number into a pipe; the program reads
// it in its event loop (and in every wait that lets events run).

namespace tarvo {

// Installs the handlers; installing again does nothing.
void InstallTerminationSignals();
// Gives the three signals their default handling back and closes the pipe.
void RemoveTerminationSignals();

} // namespace tarvo
