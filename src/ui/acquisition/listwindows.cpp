/*
 * Routes the list-window port's calls to one host per window kind, kept in a two-slot table: the
 * all-BMIs kind in slot 0, any other kind in slot 1. The hub reads the slot at every call, so a
 * kind with no host answers closed and, when asked to show, only logs a user event; Focus,
 * ShowNormal, Unload and Drop reach a host only while it is open. InstallListWindows builds the
 * hub and the all-BMIs host as function statics, fills the slot, then installs the hub as the
 * port.
 */
#include "ui/acquisition/listwindows.h"

#include "core/eventlog.h"
#include "ui/acquisition/frmallbmis.h"
#include "ui/main/frmmain.h"

#include <array>

namespace tarvo {

namespace {

// Both slots start null, so each kind reads as closed until a host is set.
std::array<ListWindowHost *, 2> g_hosts{};

ListWindowHost *hostOf(ListWindow which) { return g_hosts[which == ListWindow::AllBmis ? 0 : 1]; }

class ListWindowsHub : public ListWindowsPort {
public:
    bool IsOpen(ListWindow which) const override
    {
        const ListWindowHost *host = hostOf(which);
        return host && host->IsOpen();
    }
    void Show(ListWindow which) override
    {
        if (ListWindowHost *host = hostOf(which))
            host->Show();
        else
            LogUserEvent((which == ListWindow::AllBmis ? QStringLiteral("all-BMIs window")
                                                        : QStringLiteral("acquisition window")) +
                         QStringLiteral(" not available in this version"));
    }
    void Focus(ListWindow which) override
    {
        if (ListWindowHost *host = hostOf(which); host && host->IsOpen())
            host->Focus();
    }
    void ShowNormal(ListWindow which) override
    {
        if (ListWindowHost *host = hostOf(which); host && host->IsOpen())
            host->ShowNormal();
    }
    void Unload(ListWindow which) override
    {
        if (ListWindowHost *host = hostOf(which); host && host->IsOpen())
            host->Unload();
    }
    void Drop(ListWindow which, const DraggedRows &rows) override
    {
        if (ListWindowHost *host = hostOf(which); host && host->IsOpen())
            host->Drop(rows);
    }
};

} // namespace

void SetListWindowHost(ListWindow which, ListWindowHost *host) { g_hosts[which == ListWindow::AllBmis ? 0 : 1] = host; }

void InstallListWindows()
{
    static ListWindowsHub hub;
    static OneListWindowHost<frmAllBMIs, AllBmisForm, ShowAllBmisForm, UnloadAllBmisForm> allBmis;
    SetListWindowHost(ListWindow::AllBmis, &allBmis);
    SetListWindowsPort(&hub);
}

} // namespace tarvo
