/*
 * Hands the print dialog request to RunPrintDialog of the CAN monitor code.
 */
#include "ui/bmi/printing.h"

#include "can/canmonitor.h"

namespace tarvo {

bool ChoosePrinter(QPrinter &printer, QWidget *owner) { return RunPrintDialog(printer, owner); }

} // namespace tarvo
