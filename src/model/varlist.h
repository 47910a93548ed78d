#pragma once
// An ordered keyed list of variable definitions: the lists of the variable
// dictionary. Keys match exactly; positions count from 1.

#include "model/bmivar.h"

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

namespace tarvo {

using BmiVarPtr = std::shared_ptr<clsBMIvar>;

class BmiVarList {
public:
    // Appends under the key; false (nothing added) when the key is present.
    bool Add(const BmiVarPtr &var, const QString &key);
    int Count() const { return int(m_items.size()); }
    // 1-based position; nullptr outside 1..Count.
    BmiVarPtr Item(int position) const;
    // nullptr when the key is absent.
    BmiVarPtr Item(const QString &key) const;
    bool Exists(const QString &key) const { return m_index.contains(key); }
    // Removes the item at a 1-based position; false outside 1..Count.
    bool Remove(int position);
    void Clear();

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::vector<BmiVarPtr> m_items;
    std::vector<QString> m_keys;
    QHash<QString, int> m_index; // key -> 0-based position
    void reindex();
};

} // namespace tarvo
