#pragma once
// The constant rows of the dictionary's lists and the one builder that turns
// them into shared, mutable definitions.

#include "model/varlist.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace tarvo::dict {

// One definition as it stands in a list. Texts are UTF-8 literals and are
// kept exactly (blanks at their ends included); an empty text or a 0 means the
// class default.
struct VarRow {
    std::int32_t handle;
    const char *name;
    std::int16_t type;
    std::int16_t read;
    std::int16_t write;
    const char *unit;
    double divTo;
    double mulTo;
    double lower;
    double upper;
    const char *format;
    bool password;
    std::int16_t nhandle;
    const char *tooltip;
};

// A list refused a definition (its key was already there). The builder stops
// at that row; the rows before it stay in the list.
class RefusedRow : public std::runtime_error {
public:
    explicit RefusedRow(const QString &key);
    const QString &key() const { return m_key; }

private:
    QString m_key;
};

// Builds a definition per row, in order, and appends it under "H" and the
// handle in four digits. Leaves CurrentBMIvar empty. Throws RefusedRow when
// the list refuses a row; the filler has no handling of its own, so the
// error reaches whoever builds the dictionary.
void AppendRows(BmiVarList &list, const VarRow *rows, std::size_t count);

template <std::size_t N>
void AppendRows(BmiVarList &list, const VarRow (&rows)[N])
{
    AppendRows(list, rows, N);
}

} // namespace tarvo::dict
