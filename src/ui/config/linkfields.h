#pragma once
// The gateway connection fields as the program keeps them: the serial port
// name, the TCP port and the vehicle's telephone number. The validators keep
// the two text boxes to what they may hold, typed or pasted; the same rules
// decide which stored values are taken over from the configuration file.

#include <QString>
#include <QValidator>

namespace tarvo {

// Empty, or 1 to 5 digits with a value up to 65535.
bool TcpPortFits(const QString &text);
// Empty, or an optional leading "+" followed by digits; at most
// kPhoneNumberMaxLength characters.
bool PhoneNumberFits(const QString &text);
inline constexpr int kPhoneNumberMaxLength = 32;
// A serial port name: a letter followed by letters, digits or "_" (COM3,
// ttyUSB0), at most 16 characters. Nothing that could name another path.
bool SerialPortNameFits(const QString &text);

// The configuration's serial port entries, "COM1" to "COM10" in this order.
QStringList DefaultSerialPorts();

class TcpPortValidator : public QValidator {
    Q_OBJECT

public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;
};

class PhoneNumberValidator : public QValidator {
    Q_OBJECT

public:
    using QValidator::QValidator;
    // A lone "+" is an intermediate state (the start of a number).
    State validate(QString &input, int &pos) const override;
};

} // namespace tarvo
