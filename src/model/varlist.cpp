/*
 * Keeps three stores in step: the items and their keys in insertion order, and a hash from each
 * key to its 0-based position. The hash answers key lookups and duplicate checks. Public positions
 * are 1-based, so each positional access subtracts one.
 */
#include "model/varlist.h"

namespace tarvo {

bool BmiVarList::Add(const BmiVarPtr &var, const QString &key)
{
    if (!var || m_index.contains(key))
        return false;
    // The size before the push is the slot the item is about to take; adding at the end leaves
    // every other index valid.
    m_index.insert(key, int(m_items.size()));
    m_items.push_back(var);
    m_keys.push_back(key);
    return true;
}

BmiVarPtr BmiVarList::Item(int position) const
{
    if (position < 1 || position > Count())
        return nullptr;
    return m_items[size_t(position - 1)];
}

BmiVarPtr BmiVarList::Item(const QString &key) const
{
    const auto it = m_index.constFind(key);
    return it == m_index.constEnd() ? nullptr : m_items[size_t(*it)];
}

bool BmiVarList::Remove(int position)
{
    if (position < 1 || position > Count())
        return false;
    m_items.erase(m_items.begin() + (position - 1));
    m_keys.erase(m_keys.begin() + (position - 1));
    // Erasing shifts every later item down by one, so the whole hash is rebuilt from the keys
    // instead of being patched.
    reindex();
    return true;
}

void BmiVarList::Clear()
{
    m_items.clear();
    m_keys.clear();
    m_index.clear();
}

void BmiVarList::reindex()
{
    m_index.clear();
    for (size_t i = 0; i < m_keys.size(); ++i)
        m_index.insert(m_keys[i], int(i));
}

} // namespace tarvo
