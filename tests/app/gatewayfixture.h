#pragma once
// The whole program started over the bench's Teq gateway: the gateway on its
// pseudo-terminal and TCP port, the settings that point the program at it,
// and the answers to the dialogs of a gateway start-up.

#include "appfixture.h"

#include "ui/config/frmconfiguration.h"
#include "app/frmaccesso.h"
#include "bmisim/gatewaysim.h"
#include "can/gatewaybinding.h"
#include "can/gatewayteq.h"

#include <QTimer>

#include <functional>

namespace tarvo::test {

class GatewayProgramTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        if (HasFatalFailure())
            return;
        std::string error;
        ASSERT_TRUE(gateway.start(busPath, 0, error)) << error;
        gateway.setBatchAnswerTimeout(30);
        SetGatewayBindingSeam(nullptr);
        SetTeqServerFactory(nullptr);
        TeqConnected = false;
    }
    void TearDown() override
    {
        // A connected vehicle is let go without asking the test.
        dialogs->answers.assign(4, MsgAnswer::Yes);
        ResetApplicationState();
        SetGatewayBindingSeam(nullptr);
        gateway.stop();
        TeqConnected = false;
        TeqLinkKind.clear();
        TeqPortParam.clear();
        TeqPhoneNumber.clear();
        ProgramTest::TearDown();
    }

    // The settings of the serial gateway on the bench's pseudo-terminal.
    void storeSerialGateway()
    {
        store("CAN_HW", "Type", QStringLiteral("TeqCANSerial"));
        store("CAN_HW", "TeqConnection", QString::fromStdString(gateway.ptyPath()) + QStringLiteral(",23480,"));
    }

    // Answers the dialogs of a gateway start-up: the configuration with OK,
    // the unattended access change confirms itself when it shows, and the
    // vehicle's connection wait ends with the connected notification or is
    // given up after 5 s. The functions are told of a configuration dialog
    // and of a connection wait.
    void answerStartUpDialogs(std::function<void()> onConfiguration = {}, std::function<void()> onWait = {})
    {
        dialogs->onDialog = [onConfiguration, onWait](QDialog &d) {
            if (auto *config = dynamic_cast<frmConfiguration *>(&d)) {
                if (onConfiguration)
                    onConfiguration();
                config->cmdOk_Click();
                return int(QDialog::Accepted);
            }
            if (auto *access = dynamic_cast<frmAccesso *>(&d)) {
                access->Form_Activate();
                return access->Tag == QLatin1String("OK") ? int(QDialog::Accepted) : int(QDialog::Rejected);
            }
            if (onWait)
                onWait();
            QTimer::singleShot(5000, &d, &QDialog::reject);
            return d.exec();
        };
    }

    bmisim::GatewaySim gateway;
};

} // namespace tarvo::test
