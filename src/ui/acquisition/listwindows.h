#pragma once
// The list windows' port (ui/main/bmitree.h, ListWindowsPort): how the tree,
// the rescan and a BMI window's drag reach the all-BMIs window and the
// acquisition set-up window. Each window kind plugs in a host of its own;
// a kind without a host answers as the default port does (closed; opening
// it leaves a line in the user-event log).
//
// InstallListWindows, called once at start-up, installs the port with the
// hosts of the windows built so far. A further window adds its host there
// (SetListWindowHost) and nothing else changes.

#include "ui/acquisition/listwindowparts.h"
#include "ui/main/bmitree.h"

#include <QMdiSubWindow>

namespace tarvo {

// What the port asks of one window kind.
class ListWindowHost {
public:
    virtual ~ListWindowHost() = default;
    virtual bool IsOpen() const = 0;
    // Loads the window when needed, shows it and makes it the active child.
    virtual void Show() = 0;
    virtual void Focus() = 0;
    virtual void ShowNormal() = 0;
    virtual void Unload() = 0;
    virtual void Drop(const DraggedRows &rows) = 0;
};

// The host of a window that stands once at the most: `form` gives it
// (nullptr while it is closed), `show` loads and shows it, `unload` closes it.
template <typename Form, Form *(*form)(), Form &(*show)(), void (*unload)()>
class OneListWindowHost : public ListWindowHost {
public:
    bool IsOpen() const override { return form() != nullptr; }
    void Show() override { show(); }
    void Focus() override
    {
        ShowListSubWindow(form()->SubWindow());
        form()->FocusList();
    }
    void ShowNormal() override { form()->SubWindow()->showNormal(); }
    void Unload() override { unload(); }
    void Drop(const DraggedRows &rows) override { form()->DropRows(rows); }
};

// Plugs in (or, with nullptr, takes out) the host of one window kind; not
// owned.
void SetListWindowHost(ListWindow which, ListWindowHost *host);
// The port with every window's host, installed with SetListWindowsPort.
void InstallListWindows();

} // namespace tarvo
