/*
 * Checks for the gateway connection fields, shared by the boxes' validators and by loading the
 * stored configuration. TcpPortFits and PhoneNumberFits accept empty text, so a blank field always
 * passes.
 */
#include "ui/config/linkfields.h"

#include <QRegularExpression>
#include <QStringList>

namespace tarvo {

namespace {

// Only ASCII 0 to 9 count, and empty text counts as all digits.
bool allDigits(QStringView s)
{
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

bool TcpPortFits(const QString &text)
{
    if (text.isEmpty())
        return true;
    // The length and digit checks come before toInt. "99999" passes them and fails on its value.
    if (text.size() > 5 || !allDigits(text))
        return false;
    return text.toInt() <= 65535;
}

bool PhoneNumberFits(const QString &text)
{
    if (text.size() > kPhoneNumberMaxLength)
        return false;
    QStringView digits(text);
    // A lone "+" leaves no digits and passes, so the validator marks it Intermediate.
    if (digits.startsWith(QLatin1Char('+')))
        digits = digits.mid(1);
    return allDigits(digits);
}

bool SerialPortNameFits(const QString &text)
{
    // The pattern is compiled once and shared by all calls.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,15}$"));
    return re.match(text).hasMatch();
}

QStringList DefaultSerialPorts()
{
    QStringList ports;
    for (int i = 1; i <= 10; ++i)
        ports << QStringLiteral("COM%1").arg(i);
    return ports;
}

QValidator::State TcpPortValidator::validate(QString &input, int &) const
{
    return TcpPortFits(input) ? Acceptable : Invalid;
}

QValidator::State PhoneNumberValidator::validate(QString &input, int &) const
{
    if (!PhoneNumberFits(input))
        return Invalid;
    return input == QLatin1String("+") ? Intermediate : Acceptable;
}

} // namespace tarvo
