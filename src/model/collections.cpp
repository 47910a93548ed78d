/*
 * Keeps an ordered vector of owned pairs together with a hash from each case-folded key to its
 * 0-based vector position. Lookups by key go through the hash, and lookups by position go straight
 * to the vector. Add appends a pair and records its new position. ClearItem rebuilds the whole
 * hash after an erase, because every later position moves down by one. A request's type byte is
 * stored as decimal text and converted on every access.
 */
#include "model/collections.h"

namespace tarvo {

// toUInt reads back the decimal text written by setVarType, so a type of 7 is stored as "7" and
// read as 7.
std::uint8_t clsDicMSG::varType() const { return std::uint8_t(m_type.toUInt()); }

void clsDicMSG::setVarType(std::uint8_t type) { m_type = QString::number(type); }

clsPair *clsDictionary::pairAt(const QString &key) const
{
    const auto it = m_index.constFind(folded(key));
    return it == m_index.constEnd() ? nullptr : m_pairs[size_t(*it)].get();
}

clsPair *clsDictionary::pairAt(int position) const
{
    // Position 1 is m_pairs[0]; 0, negatives and anything past Count give nullptr.
    if (position < 1 || position > Count())
        return nullptr;
    return m_pairs[size_t(position - 1)].get();
}

DicMsgPtr clsDictionary::Item(const QString &key) const
{
    const clsPair *pair = pairAt(key);
    return pair ? pair->Item() : nullptr;
}

DicMsgPtr clsDictionary::Item(int position) const
{
    const clsPair *pair = pairAt(position);
    return pair ? pair->Item() : nullptr;
}

bool clsDictionary::setItem(const QString &key, const DicMsgPtr &item)
{
    clsPair *pair = pairAt(key);
    if (!pair)
        return false;
    pair->setItem(item);
    return true;
}

bool clsDictionary::setItem(int position, const DicMsgPtr &item)
{
    clsPair *pair = pairAt(position);
    if (!pair)
        return false;
    pair->setItem(item);
    return true;
}

std::optional<QString> clsDictionary::Key(const QString &key) const
{
    const clsPair *pair = pairAt(key);
    return pair ? std::optional<QString>(pair->Key()) : std::nullopt;
}

std::optional<QString> clsDictionary::Key(int position) const
{
    const clsPair *pair = pairAt(position);
    return pair ? std::optional<QString>(pair->Key()) : std::nullopt;
}

void clsDictionary::ClearItem(const QString &key)
{
    // Keys are unique in their folded form, so at most one pair can match exactly, and the scan
    // stops at it.
    for (int i = Count(); i >= 1; --i) {
        if (m_pairs[size_t(i - 1)]->Key() == key) {
            m_pairs.erase(m_pairs.begin() + (i - 1));
            // Erasing shifts every later pair down one place, so the hash of positions is rebuilt
            // in full.
            reindex();
            return;
        }
    }
}

void clsDictionary::ClearAll()
{
    while (!m_pairs.empty())
        m_pairs.pop_back();
    m_index.clear();
}

void clsDictionary::Add(const DicMsgPtr &item, const QString &key)
{
    // The case-folded key is checked, so "Abc" after "ABC" is dropped; a pair keeps its key as it
    // was given.
    const QString k = folded(key);
    if (m_index.contains(k))
        return;
    auto pair = std::make_unique<clsPair>();
    pair->setKey(key);
    pair->setItem(item);
    // Count before push_back is the 0-based position the new pair will take.
    m_index.insert(k, Count());
    m_pairs.push_back(std::move(pair));
}

void clsDictionary::reindex()
{
    m_index.clear();
    for (size_t i = 0; i < m_pairs.size(); ++i)
        m_index.insert(folded(m_pairs[i]->Key()), int(i));
}

} // namespace tarvo
