// The one builder of the dictionary's lists: a refused row stops it.
#include "core/globals.h"
#include "dictionary/rows.h"

#include <gtest/gtest.h>

using namespace tarvo;

TEST(DictionaryRows, RefusedKeyStopsTheFillerAndPassesTheErrorOn)
{
    // clang-format off
    static const dict::VarRow rows[] = {
        {7, "First", 4, 0, -1, "V", 10, 0, 0, 100, "#0.0", false, 0, "first tip"},
        {7, "Same key", 2, 0, -1, "", 0, 0, 0, 0, "", false, 0, ""},
        {9, "After the refused row", 2, 0, -1, "", 0, 0, 0, 0, "", false, 0, ""},
    };
    // clang-format on
    for (std::size_t count : {std::size_t(2), std::size(rows)}) {
        BmiVarList list;
        try {
            dict::AppendRows(list, rows, count);
            ADD_FAILURE() << "a repeated key was skipped silently";
        } catch (const dict::RefusedRow &e) {
            EXPECT_EQ(e.key(), QStringLiteral("H0007"));
        }
        ASSERT_EQ(list.Count(), 1) << count; // the rows before stay, nothing after is appended
        EXPECT_EQ(list.Item(QStringLiteral("H0007"))->BMIvarName, QStringLiteral("First"));
        EXPECT_FALSE(list.Exists(QStringLiteral("H0009")));
        EXPECT_EQ(CurrentBMIvar, nullptr);
    }
}
