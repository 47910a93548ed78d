// The last-20-errors page variable list (colErrorStack, page key ERRORSTACK):
// 40 rows. Entry k (1 to 20) is
// row 2k-1, the error code (handle 296 + k, unsigned byte, range 0..255), and
// row 2k, the day stamp (handle 595 + k, unsigned 16-bit, range 0..65535,
// format "DAYS"). Name, tooltip and unit are empty; read level 0, write
// level 2 on every row. The list has no texts of its own: an error code n
// names row n of colDiagnostic.
#include "dictionary/datapool.h"
#include "dictionary/rows.h"

namespace tarvo {

// handle, name, type, read, write, unit, divTo, mulTo, lower, upper, format,
// password, nhandle, tooltip
static const dict::VarRow rows[] = {
    {297, "", 2, 0, 2, "", 0, 0, 0, 255, "", false, 0, ""},
    {596, "", 6, 0, 2, "", 0, 0, 0, 65535, "DAYS", false, 0, ""},
    {298, "", 2, 0, 2, "", 0, 0, 0, 255, "", false, 0, ""},
    {597, "", 6, 0, 2, "", 0, 0, 0, 65535, "DAYS", false, 0, ""},
    {299, "", 2, 0, 2, "", 0, 0, 0, 255, "", false, 0, ""},
    {598, "", 6, 0, 2, "", 0, 0, 0, 65535, "DAYS", false, 0, ""},
    {300, "", 2, 0, 2, "", 0, 0, 0, 255, "", false, 0, ""},
    {599, "", 6, 0, 2, "", 0, 0, 0, 65535, "DAYS", false, 0, ""},
    {301, "", 2, 0, 2, "", 0, 0, 0, 255, "", false, 0, ""},
    {600, "", 6, 0, 2, "", 0, 0, 0, 65535, "DAYS", false, 0, ""},
    {302, "", 2, 0, 2, "", 0, 0, 0, 255, "", false, 0, ""},
    {601, "", 6, 0, 2, "", 0, 0, 0, 65535, "DAYS", false, 0, ""},
    {303, "", 2, 0, 2, "", 0, 0, 0, 255, "", false, 0, ""},
    {602, "", 6, 0, 2, "", 0, 0, 0, 65535, "DAYS", false, 0, ""},
    {304, "", 2, 0, 2, "", 0, 0, 0, 255, "", false, 0, ""},
    {603, "", 6, 0, 2, "", 0, 0, 0, 65535, "DAYS", false, 0, ""},
    {305, "", 2, 0, 2, "", 0, 0, 0, 255, "", false, 0, ""},
    {604, "", 6, 0, 2, "", 0, 0, 0, 65535, "DAYS", false, 0, ""},
    {306, "", 2, 0, 2, "", 0, 0, 0, 255, "", false, 0, ""},
    {605, "", 6, 0, 2, "", 0, 0, 0, 65535, "DAYS", false, 0, ""},
    {307, "", 2, 0, 2, "", 0, 0, 0, 255, "", false, 0, ""},
    {606, "", 6, 0, 2, "", 0, 0, 0, 65535, "DAYS", false, 0, ""},
    {308, "", 2, 0, 2, "", 0, 0, 0, 255, "", false, 0, ""},
    {607, "", 6, 0, 2, "", 0, 0, 0, 65535, "DAYS", false, 0, ""},
    {309, "", 2, 0, 2, "", 0, 0, 0, 255, "", false, 0, ""},
    {608, "", 6, 0, 2, "", 0, 0, 0, 65535, "DAYS", false, 0, ""},
    {310, "", 2, 0, 2, "", 0, 0, 0, 255, "", false, 0, ""},
    {609, "", 6, 0, 2, "", 0, 0, 0, 65535, "DAYS", false, 0, ""},
    {311, "", 2, 0, 2, "", 0, 0, 0, 255, "", false, 0, ""},
    {610, "", 6, 0, 2, "", 0, 0, 0, 65535, "DAYS", false, 0, ""},
    {312, "", 2, 0, 2, "", 0, 0, 0, 255, "", false, 0, ""},
    {611, "", 6, 0, 2, "", 0, 0, 0, 65535, "DAYS", false, 0, ""},
    {313, "", 2, 0, 2, "", 0, 0, 0, 255, "", false, 0, ""},
    {612, "", 6, 0, 2, "", 0, 0, 0, 65535, "DAYS", false, 0, ""},
    {314, "", 2, 0, 2, "", 0, 0, 0, 255, "", false, 0, ""},
    {613, "", 6, 0, 2, "", 0, 0, 0, 65535, "DAYS", false, 0, ""},
    {315, "", 2, 0, 2, "", 0, 0, 0, 255, "", false, 0, ""},
    {614, "", 6, 0, 2, "", 0, 0, 0, 65535, "DAYS", false, 0, ""},
    {316, "", 2, 0, 2, "", 0, 0, 0, 255, "", false, 0, ""},
    {615, "", 6, 0, 2, "", 0, 0, 0, 65535, "DAYS", false, 0, ""},
};

static_assert(sizeof(rows) / sizeof(rows[0]) == 40, "colErrorStack holds 40 rows");

void LoadErrorStackVars()
{
    dict::AppendRows(*colErrorStack, rows);
}

} // namespace tarvo
