// The main window's values-list commands that involve the acquisition
// set-up window, run against the real window (the same suite runs against
// the small test window in tests/ui/main).

#include "ui/acquisition/frmacquisizione.h"
#include "ui/main/listcommands_suite.h"

#include <QApplication>
#include <QTreeView>

namespace tarvo::test {

// Adapter through which the typed ListCommands suite drives the real acquisition window: each
// static function below builds, shows, reads or destroys a frmAcquisizione for the shared test
// bodies.
struct RealAcqWindow {
    using Window = frmAcquisizione;
    static Window *make(frmMain &main)
    {
        // Run state is reset before the window is built, and the counter is zeroed only after the
        // filter is installed, so focusCalls reports just the focus gains of this window's list.
        ResetAcqRunState();
        auto *w = new frmAcquisizione(main);
        w->lstvwValori->installEventFilter(&focusCounter());
        focusCounter().count = 0;
        return w;
    }
    static void show(frmMain &main, Window &w)
    {
        // The main window is shown and made active before the subwindow is shown and activated in
        // the MDI area.
        main.show();
        QApplication::setActiveWindow(&main);
        w.SubWindow()->show();
        main.mdiArea->setActiveSubWindow(w.SubWindow());
    }
    static QStringList rows(const Window &w)
    {
        QStringList out;
        for (int i = 0; i < w.RowCount(); ++i)
            out << w.RowPageKey(i) + QLatin1Char('|') + w.RowTag(i) + QLatin1Char('|') +
                       const_cast<Window &>(w).List().Row(i).text;
        return out;
    }
    static QStringList selectedTags(const Window &w)
    {
        QStringList out;
        for (int i = 0; i < w.RowCount(); ++i)
            if (w.RowSelected(i))
                out << w.RowTag(i);
        return out;
    }
    static QMdiSubWindow *sub(const Window &w) { return w.SubWindow(); }
    static int focusCalls(const Window &) { return focusCounter().count; }
    static void drop(Window *w)
    {
        // A null window is accepted; the deferred-delete flush then removes the unloaded window
        // before the next test builds another.
        if (w)
            w->Unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Counts the list's focus gains.
    struct FocusCounter : QObject {
        int count = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::FocusIn)
                ++count;
            // Returning false lets the focus event still reach the list, so counting does not
            // change the list's behaviour.
            return false;
        }
    };
    static FocusCounter &focusCounter()
    {
        // One counter lives for the whole process and is shared by every window make() builds,
        // which is why make() sets count back to 0.
        static FocusCounter counter;
        return counter;
    }
};

INSTANTIATE_TYPED_TEST_SUITE_P(RealWindow, ListCommands, RealAcqWindow);

} // namespace tarvo::test
