/*
 * Turns the bench's JSON text into a BenchConfig: ParseBenchConfig walks the root object, checks
 * each setting against its allowed range, and builds one SimBmi per entry of "bmis" from its
 * variables, EEPROM records, tables, curves and other fields. The small helpers in the unnamed
 * namespace each check one kind of value and report the first problem as a sentence in `error`.
 * The result is built in a local copy and handed over only at the end, so a failed parse leaves
 * the caller's config as it was. LoadBenchConfig only reads the file and passes its bytes on.
 */
#include "bmisim/benchconfig.h"

#include "bmisim/tablecurves.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace tarvo::bmisim {

namespace {

// Accepts only JSON numbers with no fractional part; strings such as "5" are refused.
bool wholeNumber(const QJsonValue &v, std::int64_t &out)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    // The bound stays below 2^53 (about 9.007e15), where every integer is still exact in a double,
    // so the cast below cannot lose digits or overflow.
    if (d != std::floor(d) || std::fabs(d) > 9.0e15)
        return false;
    out = std::int64_t(d);
    return true;
}

// Handles come as "H0463" or "463"; both give 463, because leading zeros are harmless to a base-10
// toUInt. Values above 0xFFFF are refused instead of being wrapped into 16 bits.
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

// Fills `var` field by field. Its read and write levels start at 0 and 2 unless the object sets
// them, and a value that does not fit the type is clamped rather than refused.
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
    // Resets the value first, so a variable with no "value" key is 0 and not whatever `var` held
    // before.
    var.value = 0;
    if (o.contains(QStringLiteral("value")) && !wholeNumber(o.value(QStringLiteral("value")), var.value)) {
        error = QStringLiteral("\"value\" must be a whole number");
        return false;
    }
    var.value = SimBmi::clampToType(var.type, var.value);
    if (o.contains(QStringLiteral("ldmError"))) {
        if (!o.value(QStringLiteral("ldmError")).isBool()) {
            error = QStringLiteral("\"ldmError\" must be true or false");
            return false;
        }
        var.ldmError = o.value(QStringLiteral("ldmError")).toBool();
    }
    var.readLevel = 0;
    var.writeLevel = 2;
    // One loop checks both levels: each points at its field, and a key that is absent keeps the
    // default set just above.
    for (const auto &[key, level] : {std::pair{QStringLiteral("read"), &var.readLevel},
                                     std::pair{QStringLiteral("write"), &var.writeLevel}}) {
        if (!o.contains(key))
            continue;
        // Levels run from -1 to 3; the -1 matches the logged-out level used elsewhere in the file.
        if (!wholeNumber(o.value(key), n) || n < -1 || n > 3) {
            error = QStringLiteral("\"%1\" must be a level from -1 to 3").arg(key);
            return false;
        }
        *level = int(n);
    }
    return true;
}

bool parseByte(const QJsonValue &v, std::uint8_t &out)
{
    std::int64_t n = 0;
    if (!wholeNumber(v, n) || n < 0 || n > 255)
        return false;
    out = std::uint8_t(n);
    return true;
}

// Only the keys present overwrite fields of `eeprom`; absent ones keep the values the SimBmi
// already had.
bool parseEeprom(const QJsonValue &value, SimEeprom &eeprom, QString &error)
{
    const QJsonObject o = value.toObject();
    if (!value.isObject()) {
        error = QStringLiteral("\"eeprom\" must be an object");
        return false;
    }
    if (o.contains(QStringLiteral("versions"))) {
        const QJsonArray versions = o.value(QStringLiteral("versions")).toArray();
        // Exactly five entries are needed, and the loop stops at the first bad byte, so [1,2,3,4]
        // and [1,2,3,4,300] fail with the same message.
        bool ok = versions.size() == 5;
        for (int i = 0; ok && i < 5; ++i)
            ok = parseByte(versions[i], eeprom.versions[std::size_t(i)]);
        if (!ok) {
            error = QStringLiteral("\"versions\" must be five bytes");
            return false;
        }
    }
    std::int64_t n = 0;
    if (o.contains(QStringLiteral("code"))) {
        if (!wholeNumber(o.value(QStringLiteral("code")), n) || n < 0 || n > 0xFFFFFFFFLL) {
            error = QStringLiteral("\"code\" must be 0 to 4294967295");
            return false;
        }
        eeprom.code = std::uint32_t(n);
    }
    if (o.contains(QStringLiteral("status")) && !parseByte(o.value(QStringLiteral("status")), eeprom.status)) {
        error = QStringLiteral("\"status\" must be a byte");
        return false;
    }
    if (o.contains(QStringLiteral("statuses"))) {
        const QJsonObject statuses = o.value(QStringLiteral("statuses")).toObject();
        // The position of a name in this list is its slot in statusOf, e.g. "codeRead" sets
        // statusOf[2]; any other key fails the whole file.
        const char *const names[4] = {"versionsRead", "versionsWrite", "codeRead", "codeWrite"};
        for (const QString &key : statuses.keys()) {
            const auto at = std::find_if(std::begin(names), std::end(names),
                                         [&key](const char *n) { return key == QLatin1String(n); });
            std::uint8_t status = 0;
            if (at == std::end(names) || !parseByte(statuses.value(key), status)) {
                error = QStringLiteral("\"statuses\" holds a byte for each of versionsRead, versionsWrite, "
                                       "codeRead and codeWrite");
                return false;
            }
            eeprom.statusOf[std::size_t(at - std::begin(names))] = status;
        }
    }
    return true;
}

// ForEachBenchTable hands over each table number with its entry object; a false from the callback
// ends the walk, and `error` then holds the message set here.
bool parseTables(const QJsonValue &value, SimBmi &bmi, QString &error)
{
    return ForEachBenchTable(value, QStringLiteral("tables"), error, [&bmi, &error](int table, const QJsonObject &entries) {
        for (auto e = entries.begin(); e != entries.end(); ++e) {
            bool ok = false;
            const int code = e.key().toInt(&ok);
            const QJsonArray values = e.value().toArray();
            // Codes 230..232 and 235 are refused inside tables, and each entry must carry one or
            // two values.
            if (!ok || code < 0 || code > 255 || (code >= 230 && code <= 232) || code == 235 ||
                values.size() < 1 || values.size() > 2) {
                error = QStringLiteral("table %1, entry \"%2\": a code 0..255 (not 230..232 or 235) with one "
                                       "or two values")
                            .arg(table)
                            .arg(e.key());
                return false;
            }
            std::vector<std::int16_t> list;
            for (const QJsonValue &v : values) {
                std::int16_t n = 0;
                if (!JsonInt16(v, n)) {
                    error = QStringLiteral("table %1, entry %2: values are signed 16-bit").arg(table).arg(code);
                    return false;
                }
                list.push_back(n);
            }
            // Tables are counted from 1 in the file and from 0 in `tables`, and a later entry with
            // the same code replaces the earlier list.
            bmi.tables[std::size_t(table - 1)][std::uint8_t(code)] = list;
        }
        return true;
    });
}

} // namespace

// Reads two hexadecimal digits per byte, byte 0 first: "0011..." gives p[0] = 0x00, p[1] = 0x11.
// Any length other than 16 after trimming gives nothing.
std::optional<AccessPattern> ParseAccessPattern(const QString &text)
{
    const QString digits = text.trimmed();
    if (digits.size() != 16)
        return std::nullopt;
    AccessPattern p{};
    for (int i = 0; i < 8; ++i) {
        bool ok = false;
        const uint byte = digits.mid(2 * i, 2).toUInt(&ok, 16);
        // A pair that starts with a sign is refused even where toUInt would read it as a number,
        // so every one of the 16 characters is a digit.
        if (!ok || digits[2 * i] == QLatin1Char('+') || digits[2 * i] == QLatin1Char('-'))
            return std::nullopt;
        p[std::size_t(i)] = std::uint8_t(byte);
    }
    return p;
}

bool ParseBenchConfig(const QByteArray &json, BenchConfig &config, QString &error)
{
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        // Prefers Qt's own parse message; text that parses but is not an object (an array, for
        // one) gets a fixed message.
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
    if (root.contains(QStringLiteral("accessPatterns"))) {
        const QJsonArray patterns = root.value(QStringLiteral("accessPatterns")).toArray();
        // Position in the array is the level, so a fourth entry has no level to belong to.
        if (patterns.size() > 3) {
            error = QStringLiteral("\"accessPatterns\" holds at most three patterns (levels 0, 1 and 2)");
            return false;
        }
        for (int level = 0; level < patterns.size(); ++level) {
            const QString text = patterns[level].toString();
            // An empty string, or a value that is not a string at all, leaves that level without a
            // pattern, as in ["A...", "", "B..."].
            if (text.isEmpty())
                continue;
            out.accessPatterns[std::size_t(level)] = ParseAccessPattern(text);
            if (!out.accessPatterns[std::size_t(level)]) {
                error = QStringLiteral("the access pattern of level %1 must be 16 hexadecimal digits").arg(level);
                return false;
            }
        }
    }
    // A missing or non-array "bmis" reads as empty, which gives a config with no BMIs rather than
    // an error.
    const QJsonArray bmis = root.value(QStringLiteral("bmis")).toArray();
    bool seen[16] = {};
    for (const QJsonValue &entry : bmis) {
        const QJsonObject b = entry.toObject();
        if (!wholeNumber(b.value(QStringLiteral("number")), n) || n < 0 || n > 16) {
            error = QStringLiteral("every BMI needs a \"number\" from 0 to 16");
            return false;
        }
        const int number = int(n);
        // Number 0 and number 1 share index 0, so a file that lists both fails here as a
        // duplicate.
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
                // The multi-argument arg fills %2 and %3 together, which keeps a '%' inside the
                // inner message from being read as a placeholder; the result reads e.g. "BMI 2,
                // H0463: \"type\" must be 0, 2, 4, 6, 8 or 10".
                error = QStringLiteral("BMI %1, %2: %3").arg(number).arg(it.key(), error);
                return false;
            }
            bmi.variables[handle] = var;
        }
        if (b.contains(QStringLiteral("constantsStatus")) &&
            !parseByte(b.value(QStringLiteral("constantsStatus")), bmi.constantsStatus)) {
            error = QStringLiteral("BMI %1: \"constantsStatus\" must be a byte").arg(number);
            return false;
        }
        if (b.contains(QStringLiteral("eeprom")) && !parseEeprom(b.value(QStringLiteral("eeprom")), bmi.eeprom, error)) {
            error = QStringLiteral("BMI %1: %2").arg(number).arg(error);
            return false;
        }
        if (b.contains(QStringLiteral("tables")) && !parseTables(b.value(QStringLiteral("tables")), bmi, error)) {
            error = QStringLiteral("BMI %1: %2").arg(number).arg(error);
            return false;
        }
        if (b.contains(QStringLiteral("curves")) && !ParseCurves(b.value(QStringLiteral("curves")), bmi, error)) {
            error = QStringLiteral("BMI %1: %2").arg(number).arg(error);
            return false;
        }
        if (b.contains(QStringLiteral("hwVerdicts"))) {
            const QJsonArray verdicts = b.value(QStringLiteral("hwVerdicts")).toArray();
            if (verdicts.size() != 3) {
                error = QStringLiteral("BMI %1: \"hwVerdicts\" must hold three whole numbers").arg(number);
                return false;
            }
            // Each verdict is written straight into hwVerdicts, so on failure the earlier ones are
            // already set, but the whole result is then thrown away.
            for (int k = 0; k < 3; ++k)
                if (!wholeNumber(verdicts[k], bmi.hwVerdicts[std::size_t(k)])) {
                    error = QStringLiteral("BMI %1: \"hwVerdicts\" must hold three whole numbers").arg(number);
                    return false;
                }
        }
        for (const QJsonValue h : b.value(QStringLiteral("refuseWrites")).toArray()) {
            std::uint16_t handle = 0;
            // A handle given as a JSON number, such as 759, is turned into its decimal text so it
            // passes through the same parseHandle as "H0675".
            if (!parseHandle(h.isString() ? h.toString() : QString::number(h.toInteger()), handle)) {
                error = QStringLiteral("BMI %1: \"refuseWrites\" must list variable handles").arg(number);
                return false;
            }
            bmi.refusedWrites.insert(handle);
        }
        // The software version byte and the release date, as the identity
        // read finds them (handle 317; day, month and year within the
        // century in 637, 638 and 639).
        if (b.contains(QStringLiteral("swVersion"))) {
            std::uint8_t sw = 0;
            if (!parseByte(b.value(QStringLiteral("swVersion")), sw)) {
                error = QStringLiteral("BMI %1: \"swVersion\" must be a byte").arg(number);
                return false;
            }
            // Runs after "variables", so it replaces anything the file listed under the
            // software-version handle.
            bmi.variables[kHandleSwVersion] = SimVariable{kTypeU8, sw, 0, 2};
        }
        if (b.contains(QStringLiteral("swDate"))) {
            // Only "YYYY-MM-DD" is accepted; the year is stored within the century, so 2004-01-10
            // gives 10, 1 and 4 in 637, 638 and 639.
            const QDate date = QDate::fromString(b.value(QStringLiteral("swDate")).toString(), Qt::ISODate);
            if (!date.isValid() || date.year() < 2000 || date.year() > 2099) {
                error = QStringLiteral("BMI %1: \"swDate\" must be a date \"YYYY-MM-DD\" from 2000 to 2099").arg(number);
                return false;
            }
            bmi.variables[637] = SimVariable{kTypeU8, date.day(), 0, 2};
            bmi.variables[638] = SimVariable{kTypeU8, date.month(), 0, 2};
            bmi.variables[639] = SimVariable{kTypeU8, date.year() - 2000, 0, 2};
        }
        // Both delays share one range check, 0 to 60000 milliseconds, applied through a pointer to
        // each field.
        for (const auto &[key, delay] : {std::pair{QStringLiteral("answerDelayMs"), &bmi.answerDelayMs},
                                         std::pair{QStringLiteral("tableAnswerDelayMs"), &bmi.tableAnswerDelayMs}}) {
            if (!b.contains(key))
                continue;
            if (!wholeNumber(b.value(key), n) || n < 0 || n > 60000) {
                error = QStringLiteral("BMI %1: \"%2\" must be 0 to 60000 milliseconds").arg(number).arg(key);
                return false;
            }
            *delay = int(n);
        }
        // Added last and only when the file does not give that handle, so the BMI answers it with
        // its own number (0 for the single-BMI case).
        if (!bmi.variables.count(kHandleBmiNumber))
            bmi.variables[kHandleBmiNumber] = SimVariable{kTypeU8, number, 0, -1};
        out.bmis.push_back(std::move(bmi));
    }
    // The one place where `config` is written; every early return above leaves it untouched.
    config = std::move(out);
    return true;
}

bool LoadBenchConfig(const QString &path, BenchConfig &config, QString &error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        // The message names both the path and Qt's reason; nothing is parsed when the file cannot
        // be opened.
        error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    return ParseBenchConfig(f.readAll(), config, error);
}

} // namespace tarvo::bmisim
