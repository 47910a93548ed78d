// TARVOmonitor: start-up, then the program lives in window events until the
// orderly shut-down ends the process.
#include "app/startup.h"
#include "app/storagecommands.h"
#include "app/termsignals.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Only the orderly shut-down ends the program, never the last closed
    // window.
    QApplication::setQuitOnLastWindowClosed(false);
    tarvo::InstallBatteryStoragePort();
    // A session that ends, or a kill, takes the orderly way out as well.
    tarvo::InstallTerminationSignals();
    tarvo::Main();
    return app.exec();
}
