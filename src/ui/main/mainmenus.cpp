// The main window's menu bar and toolbar as they stand when the window is
// created: names, captions, states, keys and tooltips.
#include "ui/main/frmmain.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

namespace tarvo {

namespace {

// Bit flags of one menu item, combined with |, as in kCheckable | kChecked for an item that starts
// checked. kSeparator and kSubmenu are tested before the others, so an item carrying either
// ignores the check and enable bits.
enum ItemFlag : unsigned {
    kPlain = 0,
    kSeparator = 1u << 0,
    kDisabled = 1u << 1,
    kCheckable = 1u << 2,
    kChecked = 1u << 3,
    kSubmenu = 1u << 4,    // the items that follow belong to this submenu ...
    kSubmenuEnd = 1u << 5, // ... up to and including this one
};

// One menu entry: its object name, which is also the name its command runs under, its caption
// (null for a separator) and its ItemFlag bits.
struct Item {
    const char *name;
    const char *caption;
    unsigned flags;
};

// One menu-bar menu: its object name, its caption, whether its title starts disabled, and its
// items in display order. A submenu's items sit between its kSubmenu entry and the kSubmenuEnd
// entry.
struct MenuDef {
    const char *name;
    const char *caption;
    bool disabled;
    std::initializer_list<Item> items;
};

// Captions exactly as the user sees them, trailing blanks included.
const MenuDef kMenus[] = {
    {"mnFile",
     "&File ",
     false,
     {{"mnSaveLDM", "Save lifedata memory (LDM)", kPlain},
      {"mnSaveBatteryData", "Save service battery data", kPlain},
      {"mnSaveDatabaseData", "Save TARVO database", kPlain},
      {"mndis1", nullptr, kSeparator},
      {"mnQuit", "Quit        ", kPlain}}},
    {"mnBMI",
     "&BMI ",
     true,
     {{"mnBMIpageLoad", "Load page", kDisabled},
      {"mnBMIpageSave", "Save page", kDisabled},
      {"mnBMIpageSend", "Send values to BMI", kDisabled},
      {"mndis2", nullptr, kSeparator},
      {"mnBMIonlyActive", "Show only active faults", kCheckable | kChecked},
      {"mndis3", nullptr, kSeparator},
      {"mnBMIresetFaults", "Reset faults        ", kPlain},
      {"mnBMIupdateConst", "Update constants        ", kPlain},
      {"mndis300", nullptr, kSeparator},
      {"mnBMIEEPROMvers", "BMI identification", kPlain},
      {"mndis350", nullptr, kSeparator},
      {"mnStorePwr", "Store power meth. values", kPlain},
      {"mn351", nullptr, kSeparator},
      {"mnOCVEXTRA", "OCV extrapolation", kSubmenu},
      {"mnClearAll3Curves", "Clear All 3 Curves", kPlain},
      {"mnReadOcvTable1", "Read ocv table 1", kPlain},
      {"mnReadOcvTable2", "//(Read ocv table 2", kPlain},
      {"mnReadOcvTable3", "//Read ocv table 3", kPlain},
      {"mnReadCurrentsVoltagesTable1", "Read currents voltages table 1", kPlain},
      {"mnReadCurrentsVoltagesTable2", "//Read currents voltages table 2", kPlain},
      {"mnReadCurrentsVoltagesTable3", "//Read currents voltages table 3", kSubmenuEnd}}},
    {"mnAllBMIs",
     "&All BMIs ",
     true,
     {{"mnAllBMIresetFaults", "Reset all faults        ", kPlain},
      {"mnAllBMIupdateConst", "Update all constants        ", kPlain},
      {"mndis4", nullptr, kSeparator},
      {"mnAllBMIsRemoveValues", "Remove selected values        ", kPlain},
      {"mnAllBMIsSelectAllValues", "Select all values        ", kPlain},
      {"mndis5", nullptr, kSeparator},
      {"mnAllClearList", "Clear list        ", kPlain},
      {"mnAllLoadList", "Load list        ", kPlain},
      {"mnAllSaveList", "Save list        ", kPlain},
      {"mndis6", nullptr, kSeparator},
      {"mnAllBMIsSelectBMIs", "Select target BMIs        ", kPlain},
      {"mndis7", nullptr, kSeparator},
      {"mnAllBMIsAutoUpdating", "Auto updating        ", kCheckable},
      {"mndis71", nullptr, kSeparator},
      {"mnAllBMIsShowReceipe", "Show Recipe from file", kPlain},
      {"mnAllBMIsSaveReceipe", "Save Recipe from one BMI to file", kPlain},
      {"mnAllBMIsDownloadReceipe", "Download Recipe from file to all BMI ", kPlain}}},
    {"mnDataAcquisition",
     "&Data acquisition ",
     true,
     {{"mnAcqRemoveValues", "Remove selected values        ", kPlain},
      {"mnAcqSelectAllValues", "Select all values        ", kPlain},
      {"mndis8", nullptr, kSeparator},
      {"mnAcqClearList", "Clear list        ", kPlain},
      {"mnAcqLoadList", "Load list        ", kPlain},
      {"mnAcqSaveList", "Save list        ", kPlain},
      {"mndis9", nullptr, kSeparator},
      {"mnAcqSelectBMIs", "Select target BMIs        ", kPlain},
      {"mndis10", nullptr, kSeparator},
      {"mnAcqRefresh", "Refresh during acquisition        ", kCheckable | kChecked},
      {"mnAcqFile", "Open last acquired data file        ", kPlain}}},
    {"mnSystem",
     "&System ",
     false,
     {{"mnSetLevel", "Set access level        ", kPlain},
      {"mnSystemRescan", "Rescan        ", kPlain},
      {"mndis11", nullptr, kSeparator},
      {"mnSysConf", "System configuration", kPlain}}},
    {"mnOptions",
     "&Options ",
     false,
     {{"mnUserLogFile", "Open user events log file        ", kPlain},
      {"mnLogFile", "Open CAN/BMI events log file        ", kPlain},
      {"mndis100", nullptr, kSeparator},
      {"mnCANmonitor", "CAN monitor        ", kPlain}}},
    {"mnWindows",
     "&Windows ",
     false,
     {{"mnWinHtile", "Tile horizontally", kPlain},
      {"mnWinVtile", "Tile vertically", kPlain},
      {"mnWinCascade", "Cascade", kPlain},
      {"mnWinIconsArrange", "Arrange icons", kPlain}}},
    {"mnHelp",
     "&Help",
     false,
     {{"mnErrListEng", "Errors list description (english)", kPlain},
      {"mnuTMHelp", "TARVOmonitor Help              F1", kPlain},
      {"mndis90", nullptr, kSeparator},
      {"mnAbout", "About TARVOmonitor...", kPlain}}},
};

// One toolbar button: its key, which names the object and is passed to the click handler, the
// image name looked up in imglstPuls, and its tooltip.
struct ButtonDef {
    const char *key; // nullptr: a separator
    const char *image;
    const char *toolTip;
};

// Buttons in toolbar order; each all-null entry becomes a separator and an empty slot in
// m_buttonKeys.
const ButtonDef kButtons[] = {
    {"RESET", "MEDICINE", "reset the faults of the current BMI window"},
    {"FLASH", "PALLOTTOLIERE", "update the constants into FLASH memory"},
    {nullptr, nullptr, nullptr},
    {"DELVAL", "ICS", "remove the selected items from the values list"},
    {"LISTCLEAR", "CLEARLIST", "clear the current values list"},
    {"LISTLOAD", "LOADLIST", "load a values list file"},
    {"LISTSAVE", "SAVELIST", "save the current values list into a file"},
    {"TARGETBMI", "TARGETBMI", "select the target BMIs"},
    {nullptr, nullptr, nullptr},
    {"CALLEXCEL", "GRIGLIA", "view the last acquired data file with Microsoft Excel"},
    {nullptr, nullptr, nullptr},
    {"LEVEL", "CHIAVE", "change the BMI access level"},
    {"RESCAN", "BACCHETTA", "rescan the BMI system"},
    {"SYSCONF", "CAVO", "system configuration"},
    {nullptr, nullptr, nullptr},
    {"LOGUSER", "PERSONA", "open the user events log file"},
    {"LOGERROR", "PERICOLO", "open the CAN_BMI error log file"},
    {"CANMON", "OCCHIO", "open the low-level CAN message monitor window"},
    {nullptr, nullptr, nullptr},
    {"BATTERYDATA", "BATTERYDATA", "save all BMI values to a file"},
    {nullptr, nullptr, nullptr},
    {"DBLDM", "DB1", "save lifedata memory (LDM) file"},
    {"DBSERVICE", "DB3", "save service battery data"},
    {"DBBATTERY", "DB2", "save TARVO database"},
};

} // namespace

// Walks kMenus once, creating every menu, submenu, separator and item in order and indexing each
// by its object name, so names can be resolved later, as the lookups at the end of this method do.
// Each menu's item names are also kept in order under the menu's name.
void frmMain::buildMenus()
{
    QMenuBar *bar = menuBar();
    for (const MenuDef &def : kMenus) {
        const QString menuName = QString::fromLatin1(def.name);
        QMenu *menu = bar->addMenu(QString::fromLatin1(def.caption));
        menu->setObjectName(menuName);
        // The title action carries the menu's name as well, so it is found in m_items like any
        // item, and enabling it enables the whole menu.
        menu->menuAction()->setObjectName(menuName);
        menu->menuAction()->setEnabled(!def.disabled);
        m_menus.insert(menuName, menu);
        m_items.insert(menuName, menu->menuAction());
        // m_menuBarNames keeps the menus' left-to-right order.
        m_menuBarNames << menuName;

        QStringList names;
        // Items go into target, which is the menu itself or, between a kSubmenu and a kSubmenuEnd
        // entry, the submenu just opened.
        QMenu *target = menu;
        for (const Item &item : def.items) {
            const QString name = QString::fromLatin1(item.name);
            QAction *action = nullptr;
            // A separator gets no caption and no handler, yet its name still enters m_items and
            // the name list.
            if (item.flags & kSeparator) {
                action = target->addSeparator();
            } else if (item.flags & kSubmenu) {
                // The submenu's own action joins m_items and the name list; no trigger handler is
                // connected to it.
                QMenu *sub = target->addMenu(QString::fromLatin1(item.caption));
                sub->setObjectName(name);
                m_menus.insert(name, sub);
                action = sub->menuAction();
                target = sub;
            } else {
                action = target->addAction(QString::fromLatin1(item.caption));
                // QAction flips a checkable item's mark before emitting triggered, so the command
                // run by name sees the new state; mnBMIonlyActive starts checked,
                // mnAllBMIsAutoUpdating unchecked.
                action->setCheckable(item.flags & kCheckable);
                action->setChecked(item.flags & kChecked);
                action->setEnabled(!(item.flags & kDisabled));
                // The command is dispatched by the item's object name, captured by value so each
                // lambda keeps its own.
                connect(action, &QAction::triggered, this, [this, name] { RunCommand(name); });
            }
            action->setObjectName(name);
            m_items.insert(name, action);
            names << name;
            // The end entry itself is still added to the submenu; only the items after it return
            // to the menu, so mnReadCurrentsVoltagesTable3 is the submenu's last item.
            if (item.flags & kSubmenuEnd)
                target = menu;
        }
        m_menuItemNames.insert(menuName, names);
    }

    // These pointers are resolved from the maps, which is why they come only after every menu has
    // been built.
    mnFile = Menu(QStringLiteral("mnFile"));
    mnBMI = Menu(QStringLiteral("mnBMI"));
    mnAllBMIs = Menu(QStringLiteral("mnAllBMIs"));
    mnDataAcquisition = Menu(QStringLiteral("mnDataAcquisition"));
    mnSystem = Menu(QStringLiteral("mnSystem"));
    mnOptions = Menu(QStringLiteral("mnOptions"));
    mnWindows = Menu(QStringLiteral("mnWindows"));
    mnHelp = Menu(QStringLiteral("mnHelp"));

    mnSetLevel = MenuItem(QStringLiteral("mnSetLevel"));
    mnSaveBatteryData = MenuItem(QStringLiteral("mnSaveBatteryData"));
    mnBMIpageLoad = MenuItem(QStringLiteral("mnBMIpageLoad"));
    mnBMIpageSave = MenuItem(QStringLiteral("mnBMIpageSave"));
    mnBMIpageSend = MenuItem(QStringLiteral("mnBMIpageSend"));
    mnBMIonlyActive = MenuItem(QStringLiteral("mnBMIonlyActive"));
    mnBMIresetFaults = MenuItem(QStringLiteral("mnBMIresetFaults"));
    mnBMIupdateConst = MenuItem(QStringLiteral("mnBMIupdateConst"));
    mnAllBMIresetFaults = MenuItem(QStringLiteral("mnAllBMIresetFaults"));
    mnAllBMIupdateConst = MenuItem(QStringLiteral("mnAllBMIupdateConst"));
    mnAllBMIsAutoUpdating = MenuItem(QStringLiteral("mnAllBMIsAutoUpdating"));
    mnAcqRefresh = MenuItem(QStringLiteral("mnAcqRefresh"));

    // The Windows menu lists the open child windows below its own items.
    connect(mnWindows, &QMenu::aboutToShow, this, &frmMain::fillWindowList);
}

// Builds the fixed top toolbar from kButtons, keeping each button's key, image name and position
// so a button can be found later by key or by index.
void frmMain::buildToolbar()
{
    tbStrumenti = new QToolBar(this);
    tbStrumenti->setObjectName(QStringLiteral("tbStrumenti"));
    tbStrumenti->setMovable(false);
    tbStrumenti->setFloatable(false);
    // Icons are drawn at 20 by 20 pixels with no text, so the key given as the action text stays
    // hidden and the tooltip describes the button.
    tbStrumenti->setIconSize(QSize(20, 20));
    tbStrumenti->setToolButtonStyle(Qt::ToolButtonIconOnly);
    addToolBar(Qt::TopToolBarArea, tbStrumenti);

    for (const ButtonDef &def : kButtons) {
        // A separator still appends an empty key, so an index into m_buttonKeys matches the
        // toolbar's order: index 2 is the first separator and index 3 is "DELVAL".
        if (!def.key) {
            tbStrumenti->addSeparator();
            m_buttonKeys << QString();
            continue;
        }
        const QString key = QString::fromLatin1(def.key);
        // The icon comes from imglstPuls by image name, which is also stored as the action's data.
        QAction *button = tbStrumenti->addAction(imglstPuls.icon(QString::fromLatin1(def.image)), key);
        button->setObjectName(key);
        button->setData(QString::fromLatin1(def.image));
        button->setToolTip(QString::fromLatin1(def.toolTip));
        // A click hands the key to tbStrumenti_ButtonClick, so toolbar commands are dispatched by
        // key, not by menu item name.
        connect(button, &QAction::triggered, this, [this, key] { tbStrumenti_ButtonClick(key); });
        m_buttons.insert(key, button);
        m_buttonKeys << key;
    }
}

} // namespace tarvo
