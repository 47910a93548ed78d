// The system configuration dialog: its controls, its opening from the shared
// values and the stored gateway connection, the option actions with their
// library checks, the retry count, Ok and Cancel, the BMI choice and the
// validated gateway boxes.

#include "core/globals.h"
#include "core/ini.h"
#include "ui/config/frmconfiguration.h"
#include "ui/dialogs/frmselectbmis.h"

#include "common/testsupport.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <ostream>

using namespace tarvo;

namespace {

// The default BMI choice: all sixteen numbers joined by dashes, which every dialog opening starts
// from.
const QString kAll16 = QStringLiteral("1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16");
// Passed as the default to ReadIniString, so a key that was never written reads as this mark and
// not as an empty value.
const QString kUnsetMark = QStringLiteral("<unset>");

// Every test opens the dialog against shared globals, an INI file and injected library hooks. The
// fixture resets all three.
class ConfigDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CanHardwareType = 0;
        CanChannel = 0;
        SystemType = 0;
        MultiBmiSystem = false;
        BmiRetries = 0;
        TeqLinkKind.clear();
        TeqPortParam.clear();
        TeqPhoneNumber.clear();
        // The first three hooks record which library family was checked and answer from the
        // matching present flag. The fourth records the hardware code in force when the dialog
        // asks to close the adapter.
        SetConfigLinkOps({[this] { return check(QStringLiteral("vector"), vectorPresent); },
                          [this] { return check(QStringLiteral("peak"), peakPresent); },
                          [this] { return check(QStringLiteral("remote"), remotePresent); },
                          [this] { closedWhileInForce << CanHardwareType; }});
    }
    // The hooks capture this, which ends with the fixture, so they are removed before it goes. The
    // chooser form is unloaded as well.
    void TearDown() override
    {
        SetConfigLinkOps({});
        UnloadSelectBMIsForm();
    }

    bool check(const QString &family, bool present)
    {
        checks << family;
        return present;
    }
    // Reads a key from the test INI file; an absent key gives kUnsetMark.
    QString ini(const char *section, const char *key) const
    {
        return ReadIniString(QString::fromLatin1(section), QString::fromLatin1(key), kUnsetMark, IniFilePath());
    }
    void store(const char *section, const char *key, const QString &value)
    {
        WriteIniString(QString::fromLatin1(section), QString::fromLatin1(key), value, IniFilePath());
    }
    // Keeps only the texts of error message boxes from those the dialog showed.
    QStringList errorBoxes()
    {
        QStringList out;
        for (const auto &s : dialogs->shown)
            if (s.icon == MsgIcon::Error)
                out << s.text;
        return out;
    }

    test::TempProgramDir dir;
    // Records each message box shown, and through onDialog lets a test answer a modal dialog in
    // place of a user.
    test::ScopedDialogs dialogs;
    // All libraries are present unless a test clears a flag, so opening shows no error box by
    // default.
    bool vectorPresent = true;
    bool peakPresent = true;
    bool remotePresent = true;
    QStringList checks;
    // One entry per call of the close hook; empty means nothing was closed.
    QList<int> closedWhileInForce;
};

// ---- Controls ---------------------------------------------------------------

TEST_F(ConfigDialogTest, ControlsWithTheirCaptions)
{
    // A fresh dialog with CanHardwareType 0; this test checks only captions, visibility and lists.
    frmConfiguration dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral(" System configuration..."));
    const std::pair<QAbstractButton *, const char *> captions[] = {
        {dlg.optCANpari, "Vector CANpari"},    {dlg.optCANcardX, "Vector CANcardX"},
        {dlg.optCANcardXL, "Vector CANcardXL"}, {dlg.optCANcardXLe, "Vector CANcardXLe"},
        {dlg.optPeakUSB, "Peak CAN-USB"},      {dlg.optCANTeqSerial, "Teq CAN-Serial"},
        {dlg.optCANTeqTcpIp, "Teq CAN-TcpIp"}, {dlg.optChannel1, "Channel 1"},
        {dlg.optChannel2, "Channel 2"},        {dlg.optSingleBMI, "Single BMI"},
        {dlg.optMultiBMI, "Multi BMIs"},       {dlg.optBaud125K, "125 Kbps"},
        {dlg.optBaud250K, "250 Kbps"},         {dlg.optBaud500K, "500 Kbps"},
        {dlg.cmdOk, "&Ok"},                    {dlg.cmdCancel, "&Cancel"}};
    for (const auto &[button, caption] : captions)
        EXPECT_EQ(button->text(), QString::fromLatin1(caption)) << caption;
    EXPECT_EQ(dlg.fraInterface->title(), QStringLiteral(" Interface type: "));
    EXPECT_EQ(dlg.fraChannel->title(), QStringLiteral(" Connection channel: "));
    EXPECT_EQ(dlg.fraSystem->title(), QStringLiteral(" TARVO system type: "));
    EXPECT_EQ(dlg.fraBaud->title(), QStringLiteral(" CAN baudrate: "));
    EXPECT_EQ(dlg.fraTeq->title(), QStringLiteral("Teq Connection Options"));
    EXPECT_TRUE(dlg.cmdOk->isDefault());
    // The serial port box takes only listed entries, apart from a stored port the dialog adds
    // itself.
    EXPECT_FALSE(dlg.cmbSerialPort->isEditable());

    // The gateway choices are out of sight; the other adapters are not.
    EXPECT_TRUE(dlg.fraTeq->isHidden());
    EXPECT_TRUE(dlg.optCANTeqSerial->isHidden());
    EXPECT_TRUE(dlg.optCANTeqTcpIp->isHidden());
    EXPECT_FALSE(dlg.optCANpari->isHidden());

    QStringList ports;
    for (int i = 0; i < dlg.cmbSerialPort->count(); ++i)
        ports << dlg.cmbSerialPort->itemText(i);
    // The port list is fixed at COM1 to COM10.
    EXPECT_EQ(ports, QStringList({"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9", "COM10"}));
    EXPECT_EQ(dlg.SelectedBMIs(), kAll16);
    // Tag is set to "OK" or "CANCEL" only when the dialog ends.
    EXPECT_TRUE(dlg.Tag.isEmpty());
}

// ---- Opening from the shared values ------------------------------------------

struct OpenCase {
    // One opening case: shared values before opening, then the expected checked options, channel
    // enabling, library checks run, system option and baud option.
    std::int16_t hardware;
    std::int16_t channel;
    std::int32_t system;
    const char *option;
    const char *channelOption;
    bool channelsEnabled;
    const char *checksRun; // the library checks the opening ran
    const char *systemOption;
    const char *baudOption;
};
std::ostream &operator<<(std::ostream &os, const OpenCase &c)
{
    return os << "type " << c.hardware << " ch " << c.channel << " sys " << c.system;
}

class Opening : public ConfigDialogTest, public ::testing::WithParamInterface<OpenCase> {};

// Gives the object name of the checked radio button in a frame, or empty text if none is checked.
QString checkedIn(const QWidget *frame)
{
    for (const QRadioButton *b : frame->findChildren<QRadioButton *>())
        if (b->isChecked())
            return b->objectName();
    return QString();
}

TEST_P(Opening, SelectsTheConfigurationInForce)
{
    const OpenCase &c = GetParam();
    CanHardwareType = c.hardware;
    CanChannel = c.channel;
    SystemType = c.system;
    // Sets the multi-BMI flag to match the system type, as decoding does for types 3 to 5.
    MultiBmiSystem = c.system >= 3 && c.system <= 5;
    frmConfiguration dlg;
    EXPECT_EQ(checkedIn(dlg.fraInterface), QString::fromLatin1(c.option));
    EXPECT_EQ(checkedIn(dlg.fraChannel), QString::fromLatin1(c.channelOption));
    EXPECT_EQ(dlg.optChannel1->isEnabled(), c.channelsEnabled);
    EXPECT_EQ(dlg.optChannel2->isEnabled(), c.channelsEnabled);
    EXPECT_EQ(checks.join(QLatin1Char(',')), QString::fromLatin1(c.checksRun));
    EXPECT_EQ(checkedIn(dlg.fraSystem), QString::fromLatin1(c.systemOption));
    EXPECT_EQ(checkedIn(dlg.fraBaud), QString::fromLatin1(c.baudOption));
    // The BMI chooser button follows the multi-BMI option.
    EXPECT_EQ(dlg.cmdSelectBMI->isEnabled(), dlg.optMultiBMI->isChecked());
    // The kind recorded at opening is the code in force, even for a code such as 7 that selects no
    // option of its own.
    EXPECT_EQ(dlg.PreviousKind(), c.hardware);
    // All libraries are present here, so no opening shows a message box.
    EXPECT_TRUE(dialogs->shown.empty());
}

// System 4 gives multi BMI at 250 Kbps, system 2 single at 500 Kbps. Codes 0 and 7 fall back to
// Peak and run its check. System 9 falls back to single at 125 Kbps.
INSTANTIATE_TEST_SUITE_P(
    Adapters, Opening,
    ::testing::Values(
        // CANpari is the initial choice: selecting it again runs nothing.
        OpenCase{3, 0, 0, "optCANpari", "optChannel1", false, "", "optSingleBMI", "optBaud125K"},
        OpenCase{2, 1, 4, "optCANcardX", "optChannel2", true, "vector", "optMultiBMI", "optBaud250K"},
        OpenCase{15, 0, 2, "optCANcardXL", "optChannel1", true, "vector", "optSingleBMI", "optBaud500K"},
        OpenCase{43, 1, 5, "optCANcardXLe", "optChannel2", true, "vector", "optMultiBMI", "optBaud500K"},
        OpenCase{101, 0, 1, "optPeakUSB", "optChannel1", false, "peak", "optSingleBMI", "optBaud250K"},
        // The gateway's action picks 250 Kbps; the system type then decides.
        OpenCase{102, 0, 0, "optCANTeqSerial", "optChannel1", false, "remote", "optSingleBMI", "optBaud125K"},
        OpenCase{103, 0, 4, "optCANTeqTcpIp", "optChannel1", false, "remote", "optMultiBMI", "optBaud250K"},
        // Nothing decoded yet, or codes and types that are no such thing.
        OpenCase{0, 0, 0, "optPeakUSB", "optChannel1", false, "peak", "optSingleBMI", "optBaud125K"},
        OpenCase{7, 1, 9, "optPeakUSB", "optChannel1", false, "peak", "optSingleBMI", "optBaud125K"},
        OpenCase{3, 0, 3, "optCANpari", "optChannel1", false, "", "optMultiBMI", "optBaud125K"}));

// With code 0 the dialog preselects Peak, so its missing library is reported while the dialog is
// being built.
TEST_F(ConfigDialogTest, FirstConfigurationWithoutThePeakLibrary)
{
    peakPresent = false;
    frmConfiguration dlg;
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].text, QStringLiteral("Interface DLL not present!"));
    EXPECT_EQ(dialogs->shown[0].icon, MsgIcon::Error);
    EXPECT_EQ(dialogs->shown[0].buttons, MsgButtons::Ok);
    // The choice stays; the user may still confirm it.
    EXPECT_TRUE(dlg.optPeakUSB->isChecked());
    // A single-BMI opening with no count set shows 8 retries.
    EXPECT_EQ(dlg.RetryRate->text(), QStringLiteral("8"));
}

// Opening with CANpari in force runs no check. Each later change of adapter runs the check for its
// own family.
TEST_F(ConfigDialogTest, OptionActionsRunWhenTheChoiceChanges)
{
    CanHardwareType = 3;
    vectorPresent = false;
    frmConfiguration dlg;
    ASSERT_TRUE(checks.isEmpty());

    dlg.optCANcardXL->click();
    EXPECT_EQ(checks, QStringList({"vector"}));
    EXPECT_EQ(errorBoxes(), QStringList({"Interface DLL not present!"}));
    EXPECT_TRUE(dlg.optCANcardXL->isChecked());
    EXPECT_TRUE(dlg.optChannel1->isEnabled());
    // Channel 2 is chosen here so the next click can show that choosing the same adapter again
    // keeps it.
    dlg.optChannel2->click();

    // Clicking the option already chosen runs nothing.
    dlg.optCANcardXL->click();
    EXPECT_EQ(checks.size(), 1);
    EXPECT_TRUE(dlg.optChannel2->isChecked());

    // Another adapter resets the channel.
    dlg.optPeakUSB->click();
    EXPECT_EQ(checks.last(), QStringLiteral("peak"));
    EXPECT_TRUE(dlg.optChannel1->isChecked());
    EXPECT_FALSE(dlg.optChannel1->isEnabled());
    EXPECT_FALSE(dlg.optChannel2->isEnabled());

    dlg.optBaud500K->click();
    // setChecked alone runs the gateway action, so the action follows the checked state and not
    // only a click.
    dlg.optCANTeqSerial->setChecked(true);
    EXPECT_EQ(checks.last(), QStringLiteral("remote"));
    // The gateway action replaces the 500 Kbps just chosen with 250 Kbps.
    EXPECT_TRUE(dlg.optBaud250K->isChecked());
    EXPECT_EQ(errorBoxes().size(), 1); // only the Vector check failed

    dlg.optMultiBMI->click();
    // Choosing multi BMI sets the retry text to 3 and single BMI sets it to 8. The shared count
    // follows the text at once.
    EXPECT_EQ(dlg.RetryRate->text(), QStringLiteral("3"));
    EXPECT_TRUE(dlg.cmdSelectBMI->isEnabled());
    dlg.optSingleBMI->click();
    EXPECT_EQ(dlg.RetryRate->text(), QStringLiteral("8"));
    EXPECT_FALSE(dlg.cmdSelectBMI->isEnabled());
    EXPECT_EQ(BmiRetries, 8);
}

// ---- Retry count --------------------------------------------------------------------

TEST_F(ConfigDialogTest, RetryCountAtOpening)
{
    struct Row {
        std::int16_t before;
        bool multi;
        std::int16_t shown;
    };
    // A multi-BMI system always opens with 3; otherwise a count already set
    // stays, and none set gives 8 (3 for a multi-BMI system).
    const Row rows[] = {{0, false, 8}, {0, true, 3}, {5, false, 5}, {5, true, 3}, {12, false, 12}};
    for (const Row &r : rows) {
        BmiRetries = r.before;
        MultiBmiSystem = r.multi;
        // The system type must agree with the multi flag: 3 is the first multi-BMI type.
        SystemType = r.multi ? 3 : 0;
        CanHardwareType = 3;
        frmConfiguration dlg;
        EXPECT_EQ(dlg.RetryRate->text(), QString::number(r.shown)) << r.before << ' ' << r.multi;
        // Opening writes the shown count into the shared value as well, before Ok or Cancel.
        EXPECT_EQ(BmiRetries, r.shown) << r.before << ' ' << r.multi;
    }
}

TEST_F(ConfigDialogTest, RetryTextSetsTheCountAtOnce)
{
    struct Row {
        const char *text;
        std::int16_t retries;
    };
    // Each text follows the previous one; text that is no 16-bit number
    // leaves the count as it was.
    const Row rows[] = {{"2.5", 2},   {"3.5", 4},  {"abc", 4},  {"", 4},    {"40000", 4}, {"6", 6},
                        {" 7 ", 7},   {"1e3", 7},  {"-2", -2},  {"0.5", 0}, {"1.5", 2},   {"32767", 32767},
                        {"32768", 32767}};
    CanHardwareType = 3;
    frmConfiguration dlg;
    for (const Row &r : rows) {
        dlg.RetryRate->setText(QString::fromLatin1(r.text));
        EXPECT_EQ(BmiRetries, r.retries) << '"' << r.text << '"';
    }
}

TEST_F(ConfigDialogTest, CancelGivesBackTheCountItOpenedWith)
{
    // Opening a multi-BMI system sets 3, typing sets 12: Cancel, Esc and the
    // close box all give back the 5 of before.
    for (int way = 0; way < 3; ++way) {
        // The count before opening is 5; opening a multi-BMI system changes it to 3.
        BmiRetries = 5;
        MultiBmiSystem = true;
        SystemType = 4;
        CanHardwareType = 3;
        frmConfiguration dlg;
        EXPECT_EQ(BmiRetries, 3);
        dlg.RetryRate->setText(QStringLiteral("12"));
        EXPECT_EQ(BmiRetries, 12);
        if (way == 0)
            dlg.cmdCancel->click();
        else if (way == 1)
            QTest::keyClick(&dlg, Qt::Key_Escape);
        else {
            dlg.show(); // the close box of a window on the screen
            dlg.close();
        }
        EXPECT_EQ(BmiRetries, 5) << way;
        // Every way of closing without Ok marks the dialog "CANCEL" and rejects it.
        EXPECT_EQ(dlg.Tag, QStringLiteral("CANCEL")) << way;
        EXPECT_EQ(dlg.result(), int(QDialog::Rejected)) << way;
    }
}

TEST_F(ConfigDialogTest, OkKeepsTheTypedCount)
{
    CanHardwareType = 3;
    frmConfiguration dlg;
    dlg.RetryRate->setText(QStringLiteral("11"));
    dlg.cmdOk->click();
    // Ok keeps the count the text last set; there is no value to restore.
    EXPECT_EQ(BmiRetries, 11);
}

// ---- Stored gateway connection ------------------------------------------------------

struct StoredCase {
    // One stored-connection case: the stored text or none, then the expected port box text, its
    // entry count, and the TCP and telephone boxes.
    const char *stored; // nullptr: key absent
    const char *port;
    int portCount;
    const char *tcp;
    const char *phone;
};
std::ostream &operator<<(std::ostream &os, const StoredCase &c) { return os << (c.stored ? c.stored : "(absent)"); }

class StoredConnection : public ConfigDialogTest, public ::testing::WithParamInterface<StoredCase> {};

// The boxes are filled from the stored key even though CANpari is the adapter in force.
TEST_P(StoredConnection, FillsTheGatewayBoxes)
{
    const StoredCase &c = GetParam();
    if (c.stored)
        store("CAN_HW", "TeqConnection", QString::fromLatin1(c.stored));
    CanHardwareType = 3;
    frmConfiguration dlg;
    EXPECT_EQ(dlg.cmbSerialPort->currentText(), QString::fromLatin1(c.port));
    EXPECT_EQ(dlg.cmbSerialPort->count(), c.portCount);
    EXPECT_EQ(dlg.txtTcpIpPort->text(), QString::fromLatin1(c.tcp));
    EXPECT_EQ(dlg.txtTelNumber->text(), QString::fromLatin1(c.phone));
}

INSTANTIATE_TEST_SUITE_P(
    Connections, StoredConnection,
    ::testing::Values(StoredCase{nullptr, "COM1", 10, "", ""},
                      StoredCase{"COM3,23480,", "COM3", 10, "23480", ""},
                      StoredCase{"COM10,1,+39", "COM10", 10, "1", "+39"},
                      // A port that is not in the list is added and chosen.
                      StoredCase{"COM12,5000,0039", "COM12", 11, "5000", "0039"},
                      StoredCase{"ttyUSB0,,", "ttyUSB0", 11, "", ""},
                      // Fewer fields: read as far as they go.
                      StoredCase{"COM3", "COM3", 10, "", ""}, StoredCase{"COM4,6000", "COM4", 10, "6000", ""},
                      // Texts that could not have been typed are shown as stored.
                      StoredCase{"COM2,99999,12ab", "COM2", 10, "99999", "12ab"},
                      StoredCase{"COM2,123456,+39", "COM2", 10, "123456", "+39"},
                      StoredCase{"COM2,80,+39 055 1", "COM2", 10, "80", "+390551"},
                      StoredCase{"/dev/ttyS0,80,1", "/dev/ttyS0", 11, "80", "1"},
                      StoredCase{"ABCDEFGHIJKLMNOPQRST,80,1", "ABCDEFGHIJKLMNOPQRST", 11, "80", "1"},
                      // No port name at all: the first entry.
                      StoredCase{",80,1", "COM1", 10, "80", "1"}));

// The added port, the TCP text "abc" and the telephone are written back as shown. Only the blank
// in the telephone is gone, giving "/dev/ttyUSB0,abc,+39CALL".
TEST_F(ConfigDialogTest, StoredDevicePathSurvivesOk)
{
    store("CAN_HW", "TeqConnection", QStringLiteral("/dev/ttyUSB0,abc,+39 CALL"));
    CanHardwareType = 102;
    frmConfiguration dlg;
    dlg.cmdOk->click();
    EXPECT_EQ(ini("CAN_HW", "TeqConnection"), QStringLiteral("/dev/ttyUSB0,abc,+39CALL"));
    EXPECT_EQ(TeqPortParam, QStringLiteral("/dev/ttyUSB0"));
}

TEST_F(ConfigDialogTest, PortMissingFromTheListSurvivesOk)
{
    store("CAN_HW", "TeqConnection", QStringLiteral("COM12,23480,+39"));
    CanHardwareType = 102;
    frmConfiguration dlg;
    dlg.cmdOk->click();
    EXPECT_EQ(ini("CAN_HW", "TeqConnection"), QStringLiteral("COM12,23480,+39"));
    EXPECT_EQ(TeqPortParam, QStringLiteral("COM12"));
}

// ---- Ok ---------------------------------------------------------------------------

struct OkCase {
    // One Ok case: the adapter and options clicked, then the expected stored type, channel key and
    // system text, and the matching shared values.
    const char *adapter;
    bool channel2;
    bool multi;
    const char *baud;
    const char *type;
    const char *channelKey;
    std::int16_t code;
    std::int16_t channel;
    const char *system;
    std::int32_t systemType;
};
std::ostream &operator<<(std::ostream &os, const OkCase &c) { return os << c.adapter << ' ' << c.baud; }

class OkWrites : public ConfigDialogTest, public ::testing::WithParamInterface<OkCase> {};

TEST_P(OkWrites, TheFileAndTheSharedValues)
{
    const OkCase &c = GetParam();
    CanHardwareType = 3;
    frmConfiguration dlg;
    // Options are found by object name, the same names the cases list.
    dlg.findChild<QRadioButton *>(QString::fromLatin1(c.adapter))->click();
    if (c.channel2)
        dlg.optChannel2->click();
    (c.multi ? dlg.optMultiBMI : dlg.optSingleBMI)->click();
    dlg.findChild<QRadioButton *>(QString::fromLatin1(c.baud))->click();
    dlg.cmdOk->click();

    EXPECT_EQ(dlg.Tag, QStringLiteral("OK"));
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    EXPECT_EQ(ini("CAN_HW", "Type"), QString::fromLatin1(c.type));
    EXPECT_EQ(ini("CAN_HW", "Channel"), QString::fromLatin1(c.channelKey));
    EXPECT_EQ(ini("Setup", "System"), QString::fromLatin1(c.system));
    // The connection key is written for every adapter: the first port and two empty boxes give
    // "COM1,,".
    EXPECT_EQ(ini("CAN_HW", "TeqConnection"), QStringLiteral("COM1,,"));
    EXPECT_EQ(CanHardwareType, c.code);
    EXPECT_EQ(CanChannel, c.channel);
    EXPECT_EQ(SystemType, c.systemType);
    EXPECT_EQ(MultiBmiSystem, c.multi);
    // The adapter that was in use (CANpari) is closed only when another is chosen.
    EXPECT_EQ(closedWhileInForce, c.code == 3 ? QList<int>() : QList<int>({3}));
}

INSTANTIATE_TEST_SUITE_P(
    Choices, OkWrites,
    ::testing::Values(
        OkCase{"optCANpari", false, false, "optBaud500K", "CANpari", "1", 3, 0, "Single-BMI-500", 2},
        OkCase{"optCANcardX", false, false, "optBaud125K", "CANcardX", "1", 2, 0, "Single-BMI", 0},
        OkCase{"optCANcardXL", true, true, "optBaud250K", "CANcardXL", "2", 15, 1, "Multi-BMI", 4},
        OkCase{"optCANcardXLe", true, true, "optBaud500K", "CANcardXLe", "2", 43, 1, "Multi-BMI-500", 5},
        OkCase{"optPeakUSB", false, true, "optBaud125K", "PeakUSB", "1", 101, 0, "Multi-BMI-125", 3},
        OkCase{"optCANpari", false, false, "optBaud250K", "CANpari", "1", 3, 0, "Single-BMI-250", 1}));

TEST_F(ConfigDialogTest, FirstConfigurationClosesWhateverWasInForce)
{
    frmConfiguration dlg; // code 0: Peak preselected
    dlg.cmdOk->click();
    // The close hook runs with the code 0 that was in force before Ok set 101.
    EXPECT_EQ(closedWhileInForce, QList<int>({0}));
    EXPECT_EQ(CanHardwareType, 101);
    EXPECT_EQ(ini("CAN_HW", "Type"), QStringLiteral("PeakUSB"));
}

// One gateway Ok case: code in force, telephone typed, then the expected stored connection, type
// text and shared link values.
struct GatewayOkCase {
    std::int16_t code;
    const char *phoneTyped;
    const char *connection;
    const char *type;
    const char *kind;
    const char *portParam;
    const char *phone;
};
std::ostream &operator<<(std::ostream &os, const GatewayOkCase &c) { return os << c.code << ' ' << c.phoneTyped; }

class GatewayOk : public ConfigDialogTest, public ::testing::WithParamInterface<GatewayOkCase> {};

TEST_P(GatewayOk, WritesTheTypeAgainAndNoChannel)
{
    const GatewayOkCase &c = GetParam();
    // A stored connection gives the port "COM3" and TCP port "23480" that the expected texts
    // contain.
    store("CAN_HW", "TeqConnection", QStringLiteral("COM3,23480,"));
    CanHardwareType = c.code;
    // A marker that shows whether Ok replaces the shared telephone.
    TeqPhoneNumber = QStringLiteral("old");
    frmConfiguration dlg;
    dlg.txtTelNumber->setText(QString::fromLatin1(c.phoneTyped));
    dlg.cmdOk->click();

    EXPECT_EQ(ini("CAN_HW", "Type"), QString::fromLatin1(c.type));
    // No channel key is written for a gateway.
    EXPECT_EQ(ini("CAN_HW", "Channel"), kUnsetMark);
    EXPECT_EQ(ini("CAN_HW", "TeqConnection"), QString::fromLatin1(c.connection));
    EXPECT_EQ(CanHardwareType, c.code);
    EXPECT_EQ(TeqLinkKind, QString::fromLatin1(c.kind));
    EXPECT_EQ(TeqPortParam, QString::fromLatin1(c.portParam));
    EXPECT_EQ(TeqPhoneNumber, QString::fromLatin1(c.phone));
    // The adapter in force is chosen again, so nothing is closed.
    EXPECT_TRUE(closedWhileInForce.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Gateways, GatewayOk,
    ::testing::Values(
        // The international prefix 00 becomes "+".
        GatewayOkCase{103, "003905512345", "COM3,23480,+3905512345", "TeqCANTcpIp", "TCPIP", "23480", "+3905512345"},
        GatewayOkCase{103, "00", "COM3,23480,+", "TeqCANTcpIp", "TCPIP", "23480", "+"},
        GatewayOkCase{103, "0039", "COM3,23480,+39", "TeqCANTcpIp", "TCPIP", "23480", "+39"},
        GatewayOkCase{103, "039", "COM3,23480,039", "TeqCANTcpIp", "TCPIP", "23480", "039"},
        // The serial link does not take the telephone number.
        GatewayOkCase{102, "0049", "COM3,23480,+49", "TeqCANSerial", "Serial", "COM3", "old"}));

// ---- Cancel --------------------------------------------------------------------------

TEST_F(ConfigDialogTest, CancelWritesNothingAndChangesNothing)
{
    // Values in force that differ from every choice the test makes, so any write would show.
    CanHardwareType = 2;
    CanChannel = 1;
    SystemType = 1;
    BmiRetries = 6;
    store("CAN_HW", "TeqConnection", QStringLiteral("COM2,1,2"));
    frmConfiguration dlg;
    dlg.optPeakUSB->click();
    dlg.optMultiBMI->click();
    dlg.optBaud500K->click();
    dlg.txtTelNumber->setText(QStringLiteral("0012"));
    dlg.cmdCancel->click();

    EXPECT_EQ(dlg.Tag, QStringLiteral("CANCEL"));
    // The three keys were never stored, and they still read as the unset mark after Cancel.
    EXPECT_EQ(ini("CAN_HW", "Type"), kUnsetMark);
    EXPECT_EQ(ini("CAN_HW", "Channel"), kUnsetMark);
    EXPECT_EQ(ini("Setup", "System"), kUnsetMark);
    EXPECT_EQ(ini("CAN_HW", "TeqConnection"), QStringLiteral("COM2,1,2"));
    EXPECT_EQ(CanHardwareType, 2);
    EXPECT_EQ(CanChannel, 1);
    EXPECT_EQ(SystemType, 1);
    EXPECT_FALSE(MultiBmiSystem);
    EXPECT_EQ(BmiRetries, 6);
    EXPECT_TRUE(closedWhileInForce.isEmpty());
}

// ---- BMI choice ------------------------------------------------------------------------

TEST_F(ConfigDialogTest, BmiChoiceThroughTheChooser)
{
    // A multi-BMI system enables the chooser button.
    MultiBmiSystem = true;
    SystemType = 4;
    CanHardwareType = 3;
    frmConfiguration dlg;
    ASSERT_TRUE(dlg.cmdSelectBMI->isEnabled());

    bool offeredAll = false;
    // Called for each modal dialog the test shows. It answers the chooser and returns the result
    // code the dialog would have given.
    dialogs->onDialog = [&](QDialog &shown) {
        auto *chooser = qobject_cast<frmSelectBMIs *>(&shown);
        if (!chooser)
            return 0;
        offeredAll = true;
        // The chooser must offer all sixteen, each enabled and checked.
        for (QCheckBox *box : chooser->chkBMI)
            offeredAll = offeredAll && box->isEnabled() && box->isChecked();
        for (int i = 0; i < 16; ++i)
            chooser->chkBMI[size_t(i)]->setChecked(i == 0 || i == 2 || i == 15);
        chooser->cmdOk->click();
        return chooser->result();
    };
    dlg.cmdSelectBMI->click();
    EXPECT_TRUE(offeredAll);
    EXPECT_EQ(dlg.SelectedBMIs(), QStringLiteral("1-3-16"));
    EXPECT_FALSE(SelectBMIsFormLoaded());

    // A cancelled chooser gives all 16 again.
    dialogs->onDialog = [](QDialog &shown) {
        auto *chooser = qobject_cast<frmSelectBMIs *>(&shown);
        if (chooser) {
            chooser->chkBMI[0]->setChecked(false);
            chooser->cmdCancel->click();
        }
        return 0;
    };
    dlg.cmdSelectBMI->click();
    EXPECT_EQ(dlg.SelectedBMIs(), kAll16);
    EXPECT_FALSE(SelectBMIsFormLoaded());
}

// The selection belongs to one dialog; a new dialog does not inherit it.
TEST_F(ConfigDialogTest, EachOpeningStartsWithAllBmis)
{
    MultiBmiSystem = true;
    SystemType = 3;
    CanHardwareType = 3;
    dialogs->onDialog = [](QDialog &shown) {
        auto *chooser = qobject_cast<frmSelectBMIs *>(&shown);
        if (!chooser)
            return 0;
        for (int i = 1; i < 16; ++i)
            chooser->chkBMI[size_t(i)]->setChecked(false);
        chooser->cmdOk->click();
        return 1;
    };
    {
        frmConfiguration dlg;
        dlg.cmdSelectBMI->click();
        EXPECT_EQ(dlg.SelectedBMIs(), QStringLiteral("1"));
    }
    frmConfiguration again;
    EXPECT_EQ(again.SelectedBMIs(), kAll16);
}

// ---- Gateway boxes ----------------------------------------------------------------------

struct EntryCase {
    // One entry case: which box, how text arrives, the text already in the box, the input, and the
    // box text expected after.
    const char *box;  // "tcp" or "tel"
    const char *how;  // "type", "insert" (what a paste inserts) or "clipboard"
    const char *start;
    const char *input;
    const char *result;
};
std::ostream &operator<<(std::ostream &os, const EntryCase &c)
{
    return os << c.box << ' ' << c.how << " \"" << c.input << '"';
}

class GatewayBoxes : public ConfigDialogTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(GatewayBoxes, TakeOnlyWhatTheyMayHold)
{
    const EntryCase &c = GetParam();
    CanHardwareType = 3;
    frmConfiguration dlg;
    QLineEdit *box = QString::fromLatin1(c.box) == QLatin1String("tcp") ? dlg.txtTcpIpPort : dlg.txtTelNumber;
    box->setText(QString::fromLatin1(c.start));
    // The cursor at the end makes the input follow the starting text.
    box->setCursorPosition(int(box->text().size()));
    const QString how = QString::fromLatin1(c.how);
    const QString input = QString::fromLatin1(c.input);
    if (how == QLatin1String("type")) {
        QTest::keyClicks(box, input);
    } else if (how == QLatin1String("insert")) {
        box->insert(input);
    } else {
        // Pasting goes through the system clipboard, as a user's paste would.
        QGuiApplication::clipboard()->setText(input);
        box->paste();
    }
    EXPECT_EQ(box->text(), QString::fromLatin1(c.result));
}

INSTANTIATE_TEST_SUITE_P(
    Entries, GatewayBoxes,
    ::testing::Values(
        // TCP port: digits only, a port number at most.
        EntryCase{"tcp", "type", "", "23a48-0", "23480"}, EntryCase{"tcp", "type", "", "655369", "6553"},
        EntryCase{"tcp", "type", "", "70000", "7000"}, EntryCase{"tcp", "insert", "", "8080", "8080"},
        EntryCase{"tcp", "insert", "", "80,80", ""}, EntryCase{"tcp", "insert", "1", "2 3", "1"},
        EntryCase{"tcp", "insert", "", "65535", "65535"}, EntryCase{"tcp", "insert", "", "65536", ""},
        EntryCase{"tcp", "clipboard", "", "5000", "5000"}, EntryCase{"tcp", "clipboard", "", " 5000", ""},
        EntryCase{"tcp", "clipboard", "12", "x", "12"},
        // Telephone: digits with one optional leading "+".
        EntryCase{"tel", "type", "", "+39 055-12a3", "+39055123"}, EntryCase{"tel", "type", "", "3+9", "39"},
        EntryCase{"tel", "type", "+", "+1", "+1"}, EntryCase{"tel", "insert", "", "+39055", "+39055"},
        EntryCase{"tel", "insert", "", "0039,055", ""}, EntryCase{"tel", "insert", "+39", "+1", "+39"},
        EntryCase{"tel", "clipboard", "", "0039055123", "0039055123"},
        EntryCase{"tel", "clipboard", "", "+39 055", ""}, EntryCase{"tel", "clipboard", "55", "abc", "55"}));

TEST_F(ConfigDialogTest, PastedNumberStillGetsItsPlusAtOk)
{
    CanHardwareType = 103;
    frmConfiguration dlg;
    // The box takes "0039055" as digits; the "00" becomes "+" only when Ok writes the values.
    QGuiApplication::clipboard()->setText(QStringLiteral("0039055"));
    dlg.txtTelNumber->paste();
    dlg.txtTcpIpPort->insert(QStringLiteral("24000"));
    dlg.cmdOk->click();
    EXPECT_EQ(ini("CAN_HW", "TeqConnection"), QStringLiteral("COM1,24000,+39055"));
    EXPECT_EQ(TeqPhoneNumber, QStringLiteral("+39055"));
    EXPECT_EQ(TeqPortParam, QStringLiteral("24000"));
}

} // namespace
