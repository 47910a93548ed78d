// The wait window stays readable while the main window it belongs to is
// disabled by the operation that shows it.

#include "ui/dialogs/frmattesa.h"

#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

TEST(WaitWindowLook, ADisabledMainWindowLeavesItDrawnAsEnabled)
{
    QMainWindow main;
    main.setCentralWidget(new QWidget);
    main.resize(1000, 700);
    main.show();
    frmAttesa wait(&main);
    wait.lblDoing->setText(QStringLiteral("Searching for connected BMIs [keep pressed ESC to break]..."));
    wait.SetProgress(40);
    wait.show();
    const QImage enabled = wait.grab().toImage();

    main.setEnabled(false);
    ASSERT_FALSE(wait.isEnabled()); // the window does belong to the main window
    const QImage disabled = wait.grab().toImage();
    EXPECT_EQ(disabled, enabled);
    EXPECT_EQ(wait.lblDoing->palette().color(QPalette::Disabled, QPalette::WindowText),
              wait.lblDoing->palette().color(QPalette::Active, QPalette::WindowText));
}

} // namespace
