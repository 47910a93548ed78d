#include "bmisim/benchconfig.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace tarvo::bmisim {

namespace {

bool wholeNumber(const QJsonValue &v, std::int64_t &out)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    if (d != std::floor(d) || std::fabs(d) > 9.0e15)
        return false;
    out = std::int64_t(d);
    return true;
}

bool parseHandle(const QString &key, std::uint16_t &handle)
{
    QString digits = key.trimmed();
    if (digits.startsWith(QLatin1Char('H'), Qt::CaseInsensitive))
        digits = digits.mid(1);
    bool ok = false;
    const uint v = digits.toUInt(&ok);
    if (!ok || v > 0xFFFF)
        return false;
    handle = std::uint16_t(v);
    return true;
}

bool parseVariable(const QJsonValue &value, SimVariable &var, QString &error)
{
    if (!value.isObject()) {
        error = QStringLiteral("a variable must be an object");
        return false;
    }
    const QJsonObject o = value.toObject();
    std::int64_t n = 0;
    if (!wholeNumber(o.value(QStringLiteral("type")), n) || !SimBmi::knownType(std::uint8_t(n)) || n < 0 || n > 10) {
        error = QStringLiteral("\"type\" must be 0, 2, 4, 6, 8 or 10");
        return false;
    }
    var.type = std::uint8_t(n);
    var.value = 0;
    if (o.contains(QStringLiteral("value")) && !wholeNumber(o.value(QStringLiteral("value")), var.value)) {
        error = QStringLiteral("\"value\" must be a whole number");
        return false;
    }
    var.value = SimBmi::clampToType(var.type, var.value);
    var.readLevel = 0;
    var.writeLevel = 2;
    for (const auto &[key, level] : {std::pair{QStringLiteral("read"), &var.readLevel},
                                     std::pair{QStringLiteral("write"), &var.writeLevel}}) {
        if (!o.contains(key))
            continue;
        if (!wholeNumber(o.value(key), n) || n < -1 || n > 3) {
            error = QStringLiteral("\"%1\" must be a level from -1 to 3").arg(key);
            return false;
        }
        *level = int(n);
    }
    return true;
}

} // namespace

bool ParseBenchConfig(const QByteArray &json, BenchConfig &config, QString &error)
{
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                             : QStringLiteral("the file must hold one object");
        return false;
    }
    const QJsonObject root = doc.object();
    BenchConfig out;
    std::int64_t n = 0;
    if (root.contains(QStringLiteral("bitrate"))) {
        if (!wholeNumber(root.value(QStringLiteral("bitrate")), n) || n < 0 || n > 1000000) {
            error = QStringLiteral("\"bitrate\" must be 0 to 1000000");
            return false;
        }
        out.bitrate = std::uint32_t(n);
    }
    if (root.contains(QStringLiteral("accessLevel"))) {
        if (!wholeNumber(root.value(QStringLiteral("accessLevel")), n) || n < -1 || n > 3) {
            error = QStringLiteral("\"accessLevel\" must be -1 to 3");
            return false;
        }
        out.accessLevel = int(n);
    }
    const QJsonArray bmis = root.value(QStringLiteral("bmis")).toArray();
    bool seen[16] = {};
    for (const QJsonValue &entry : bmis) {
        const QJsonObject b = entry.toObject();
        if (!wholeNumber(b.value(QStringLiteral("number")), n) || n < 0 || n > 16) {
            error = QStringLiteral("every BMI needs a \"number\" from 0 to 16");
            return false;
        }
        const int number = int(n);
        const int index = number > 0 ? number - 1 : 0;
        if (seen[index]) {
            error = QStringLiteral("BMI %1 is given twice").arg(number);
            return false;
        }
        seen[index] = true;
        SimBmi bmi(index);
        const QJsonObject vars = b.value(QStringLiteral("variables")).toObject();
        for (auto it = vars.begin(); it != vars.end(); ++it) {
            std::uint16_t handle = 0;
            if (!parseHandle(it.key(), handle)) {
                error = QStringLiteral("\"%1\" is not a variable handle").arg(it.key());
                return false;
            }
            SimVariable var;
            if (!parseVariable(it.value(), var, error)) {
                error = QStringLiteral("BMI %1, %2: %3").arg(number).arg(it.key(), error);
                return false;
            }
            bmi.variables[handle] = var;
        }
        if (!bmi.variables.count(kHandleBmiNumber))
            bmi.variables[kHandleBmiNumber] = SimVariable{kTypeU8, number, 0, -1};
        out.bmis.push_back(std::move(bmi));
    }
    config = std::move(out);
    return true;
}

bool LoadBenchConfig(const QString &path, BenchConfig &config, QString &error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    return ParseBenchConfig(f.readAll(), config, error);
}

} // namespace tarvo::bmisim
