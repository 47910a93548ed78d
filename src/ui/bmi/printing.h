#pragma once
// Printing helpers of the BMI window.

class QPrinter;
class QWidget;

namespace tarvo {

// Shows the print dialog (starting from one copy) owned by `owner`; true when
// the user confirmed it. The printer keeps what the user chose (printer,
// copies, pages), so what is printed on it next goes where the user said.
bool ChoosePrinter(QPrinter &printer, QWidget *owner);

} // namespace tarvo
