// The print dialog of the BMI window and the CAN monitor: the user's choices
// stay with the printer.
#include "ui/bmi/printing.h"

#include "common/testsupport.h"

#include <gtest/gtest.h>

#include <QPrintDialog>
#include <QPrinter>

using namespace tarvo;

namespace {

TEST(ChoosePrinter, KeepsTheUsersChoicesOnConfirmAndReportsCancel)
{
    test::ScopedDialogs dialogs;
    QPrinter printer;
    printer.setCopyCount(4);

    struct Seen {
        QPrinter *printer = nullptr;
        int copies = -1;
    } seen;
    dialogs->onDialog = [&seen](QDialog &d) {
        auto *pd = dynamic_cast<QPrintDialog *>(&d);
        if (!pd)
            return 0;
        seen.printer = pd->printer();
        seen.copies = pd->printer()->copyCount();
        pd->printer()->setOutputFormat(QPrinter::PdfFormat);
        pd->printer()->setOutputFileName(QStringLiteral("/tmp/chosen.pdf"));
        pd->printer()->setCopyCount(2);
        return int(QDialog::Accepted);
    };
    EXPECT_TRUE(ChoosePrinter(printer, nullptr));
    // The dialog works on the caller's printer and starts from one copy.
    EXPECT_EQ(seen.printer, &printer);
    EXPECT_EQ(seen.copies, 1);
    EXPECT_EQ(printer.outputFileName(), QStringLiteral("/tmp/chosen.pdf"));
    EXPECT_EQ(printer.copyCount(), 2);

    dialogs->onDialog = [](QDialog &) { return int(QDialog::Rejected); };
    EXPECT_FALSE(ChoosePrinter(printer, nullptr));
}

} // namespace
