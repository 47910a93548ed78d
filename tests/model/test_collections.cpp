// The keyed request collection and its records.
#include "model/collections.h"

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// Builds a fresh shared request for a BMI and handle. The tests key it by the BMI in two digits
// followed by the handle in three, as in BMI 1 and handle 351 → "01351".
DicMsgPtr request(std::int16_t bmi, std::int16_t handle)
{
    auto m = std::make_shared<clsDicMSG>();
    m->setBMI(bmi);
    m->setVar(handle);
    return m;
}

// "00463", "01351", "02317": three requests in this order.
clsDictionary threeRequests()
{
    clsDictionary d;
    d.Add(request(0, 463), QStringLiteral("00463"));
    d.Add(request(1, 351), QStringLiteral("01351"));
    d.Add(request(2, 317), QStringLiteral("02317"));
    return d;
}

// Positions are counted from 1, so an empty collection has neither position 0 nor 1. Lookups there
// give a null item or an empty key rather than failing.
TEST(Dictionary, NewIsEmpty)
{
    const clsDictionary d;
    EXPECT_EQ(d.Count(), 0);
    EXPECT_FALSE(d.Exists(QStringLiteral("00463")));
    EXPECT_FALSE(d.Exists(QString()));
    EXPECT_FALSE(d.Exists(0));
    EXPECT_FALSE(d.Exists(1));
    EXPECT_EQ(d.Item(1), nullptr);
    EXPECT_FALSE(d.Key(1).has_value());
}

// Positions run 1..Count in the order of adding. Key(i) gives the key under which Item finds the
// same shared record, and any position outside 1..3 is absent.
TEST(Dictionary, PositionsFollowTheOrderOfAdding)
{
    const auto d = threeRequests();
    ASSERT_EQ(d.Count(), 3);
    const std::int16_t handles[] = {463, 351, 317};
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(d.Exists(i));
        EXPECT_EQ(d.Item(i)->var(), handles[i - 1]);
        EXPECT_EQ(d.Item(*d.Key(i)), d.Item(i));
    }
    EXPECT_FALSE(d.Exists(0));
    EXPECT_FALSE(d.Exists(4));
    EXPECT_EQ(d.Item(0), nullptr);
    EXPECT_EQ(d.Item(4), nullptr);
    EXPECT_FALSE(d.Key(-1).has_value());
}

// Keys are compared without regard to letter case, and an Add under a key already present is
// dropped, so the first record stays. Key(text) returns the spelling stored at the first Add.
TEST(Dictionary, KeysIgnoreLetterCase)
{
    clsDictionary d;
    const auto first = request(0, 1);
    d.Add(first, QStringLiteral("Abc"));
    d.Add(request(0, 2), QStringLiteral("ABC")); // same key in other case: ignored
    d.Add(request(0, 3), QStringLiteral("Abc")); // same key: ignored
    ASSERT_EQ(d.Count(), 1);
    EXPECT_EQ(d.Item(QStringLiteral("aBC")), first);
    EXPECT_TRUE(d.Exists(QStringLiteral("abc")));
    EXPECT_EQ(d.Key(QStringLiteral("abc")), QStringLiteral("Abc")); // the key as added
    EXPECT_EQ(d.Item(QStringLiteral("missing")), nullptr);
    EXPECT_FALSE(d.Key(QStringLiteral("missing")).has_value());
}

// Unlike lookups, ClearItem matches the key with its exact case, and an unknown key leaves the
// collection as it is.
TEST(Dictionary, ClearItemNeedsTheExactKey)
{
    auto d = threeRequests();
    d.ClearItem(QStringLiteral("99999"));
    EXPECT_EQ(d.Count(), 3);

    d.Add(request(3, 5), QStringLiteral("Key"));
    d.ClearItem(QStringLiteral("KEY")); // letter case counts here
    EXPECT_EQ(d.Count(), 4);
    d.ClearItem(QStringLiteral("Key"));
    EXPECT_EQ(d.Count(), 3);

    // Removing from the middle shifts the positions and keeps the keys.
    d.ClearItem(QStringLiteral("01351"));
    ASSERT_EQ(d.Count(), 2);
    EXPECT_EQ(d.Key(1), QStringLiteral("00463"));
    EXPECT_EQ(d.Key(2), QStringLiteral("02317"));
    EXPECT_EQ(d.Item(QStringLiteral("02317"))->var(), 317);
    EXPECT_FALSE(d.Exists(QStringLiteral("01351")));
    // The key is free again.
    d.Add(request(1, 351), QStringLiteral("01351"));
    EXPECT_EQ(d.Key(3), QStringLiteral("01351"));
}

TEST(Dictionary, ClearAllEmptiesAndAllowsReuse)
{
    // The record at position 1 is kept in a shared pointer before everything is removed.
    auto d = threeRequests();
    const auto kept = d.Item(1);
    d.ClearAll();
    EXPECT_EQ(d.Count(), 0);
    EXPECT_FALSE(d.Exists(QStringLiteral("00463")));
    EXPECT_FALSE(d.Exists(1));
    // A record held elsewhere outlives the collection's pair.
    EXPECT_EQ(kept->var(), 463);
    d.Add(request(0, 463), QStringLiteral("00463"));
    EXPECT_EQ(d.Count(), 1);
}

TEST(Dictionary, ItemsAreSharedAndReplaceable)
{
    // Item hands out the shared record itself, not a copy, so changes made through the key are
    // seen through the position.
    auto d = threeRequests();
    // The batch read writes the answer through the key; the caller reads it
    // by position.
    d.Item(QStringLiteral("01351"))->setVarValue(Fixed4(42));
    d.Item(QStringLiteral("01351"))->setRisposta(true);
    EXPECT_TRUE(d.Item(2)->Risposta());
    EXPECT_EQ(d.Item(2)->varValue(), Fixed4(42));

    // setItem replaces the record by key or by position and returns false when neither exists. The
    // count never changes.
    const auto replacement = request(7, 700);
    EXPECT_TRUE(d.setItem(QStringLiteral("01351"), replacement));
    EXPECT_EQ(d.Item(2), replacement);
    EXPECT_TRUE(d.setItem(3, replacement));
    EXPECT_EQ(d.Item(QStringLiteral("02317")), replacement);
    EXPECT_FALSE(d.setItem(4, replacement));
    EXPECT_FALSE(d.setItem(QStringLiteral("missing"), replacement));
    EXPECT_EQ(d.Count(), 3);
}

// A new request is all zeros with no answer. The type byte keeps its full 0..255 range, so 255
// reads back as 255.
TEST(DicMsg, NewRecordAndTypeByte)
{
    clsDicMSG m;
    EXPECT_EQ(m.BMI(), 0);
    EXPECT_EQ(m.var(), 0);
    EXPECT_EQ(m.varType(), 0);
    EXPECT_EQ(m.varValue(), Fixed4(0));
    EXPECT_FALSE(m.Risposta());
    EXPECT_EQ(m.BMIerrCode(), 0);

    for (int type : {255, 254, 253, 10, 2, 0}) {
        m.setVarType(std::uint8_t(type));
        EXPECT_EQ(m.varType(), type);
    }
    m.setBMIerrCode(6);
    m.setVarValue(Fixed4::fromUnits(-12345));
    EXPECT_EQ(m.BMIerrCode(), 6);
    EXPECT_EQ(m.varValue(), Fixed4::fromUnits(-12345));
}

// A pair starts with a null item and an empty key, and it returns what its setters were given.
TEST(Pair, HoldsKeyAndSharedItem)
{
    clsPair p;
    EXPECT_EQ(p.Item(), nullptr);
    EXPECT_TRUE(p.Key().isEmpty());
    const auto m = request(1, 2);
    p.setItem(m);
    p.setKey(QStringLiteral("01002"));
    EXPECT_EQ(p.Item(), m);
    EXPECT_EQ(p.Key(), QStringLiteral("01002"));
}

} // namespace
