/*
 * Turns each constant VarRow into a new shared clsBMIvar, copies its fields across and hands it to
 * the list under its H-key. The list's Add decides whether a row is accepted, and a refusal
 * becomes a RefusedRow that carries the key.
 */
#include "dictionary/rows.h"

#include "core/globals.h"

namespace tarvo::dict {

RefusedRow::RefusedRow(const QString &key)
    : std::runtime_error("the variable list already holds the key " + key.toStdString()), m_key(key)
{
}

void AppendRows(BmiVarList &list, const VarRow *rows, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const VarRow &r = rows[i];
        // The global CurrentBMIvar holds the new definition while it is filled and added. It is
        // reset right after Add and before any throw, so a refused row does not leave it set.
        CurrentBMIvar = std::make_shared<clsBMIvar>();
        clsBMIvar &v = *CurrentBMIvar;
        v.BMIvarName = QString::fromUtf8(r.name);
        v.BMIvarHandle = r.handle;
        v.BMIvarNhandle = r.nhandle;
        v.BMIvarType = r.type;
        v.BMIvarReadLevel = r.read;
        v.BMIvarWriteLevel = r.write;
        v.BMIvarTooltip = QString::fromUtf8(r.tooltip);
        v.BMIvarUnit = QString::fromUtf8(r.unit);
        v.BMIvarDivTo = r.divTo;
        v.BMIvarMulTo = r.mulTo;
        v.BMIvarLowerRange = r.lower;
        v.BMIvarUpperRange = r.upper;
        v.BMIvarFormat = QString::fromUtf8(r.format);
        v.BMIdynPassword = r.password;
        // The key is built from the handle: 42 gives "H0042", and handles of five digits are not
        // cut short.
        const QString key = v.Key();
        const bool added = list.Add(CurrentBMIvar, key);
        CurrentBMIvar.reset();
        if (!added)
            throw RefusedRow(key);
    }
}

} // namespace tarvo::dict
