#pragma once
// The keyed collection of batch read requests: clsDictionary holds clsPair
// entries (a key and a shared request record), clsDicMSG is one request with
// its answer. The creator of a clsDictionary owns it; its pairs share their
// records with whoever else holds them.

#include "core/fixed4.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tarvo {

// One request of a batch read and its answer.
class clsDicMSG {
public:
    // Communication error kind of a failed request.
    std::int32_t BMIerrCode() const { return m_errCode; }
    void setBMIerrCode(std::int32_t kind) { m_errCode = kind; }

    // An answer has arrived.
    bool Risposta() const { return m_answered; }
    void setRisposta(bool answered) { m_answered = answered; }

    // The value answered.
    Fixed4 varValue() const { return m_value; }
    void setVarValue(Fixed4 value) { m_value = value; }

    // The answer's data-type byte (type codes and answer codes 253 to 255).
    std::uint8_t varType() const;
    void setVarType(std::uint8_t type);

    // BMI index 0 to 15.
    std::int16_t BMI() const { return m_bmi; }
    void setBMI(std::int16_t index) { m_bmi = index; }

    // Handle of the requested variable.
    std::int16_t var() const { return m_var; }
    void setVar(std::int16_t handle) { m_var = handle; }

private:
    std::int16_t m_bmi = 0;
    std::int16_t m_var = 0;
    QString m_type = QStringLiteral("0"); // the type byte as decimal text
    Fixed4 m_value;
    bool m_answered = false;
    std::int32_t m_errCode = 0;
};

using DicMsgPtr = std::shared_ptr<clsDicMSG>;

// One key with its item.
class clsPair {
public:
    DicMsgPtr Item() const { return m_item; }
    void setItem(const DicMsgPtr &item) { m_item = item; }
    QString Key() const { return m_key; }
    void setKey(const QString &key) { m_key = key; }

private:
    DicMsgPtr m_item;
    QString m_key;
};

// An ordered collection of pairs. Positions count from 1 in the order of
// adding; keys are unique regardless of letter case and are matched without
// regard to it, except by ClearItem, which needs the exact key.
class clsDictionary {
public:
    // The item at a key or a 1-based position; nullptr when there is none.
    DicMsgPtr Item(const QString &key) const;
    DicMsgPtr Item(int position) const;
    // Replaces the item at a key or position; false when there is none.
    bool setItem(const QString &key, const DicMsgPtr &item);
    bool setItem(int position, const DicMsgPtr &item);
    // The key at a key or position; empty when there is none.
    std::optional<QString> Key(const QString &key) const;
    std::optional<QString> Key(int position) const;

    int Count() const { return int(m_pairs.size()); }

    // Removes the pair whose key equals key exactly (letter case counts);
    // nothing when there is none.
    void ClearItem(const QString &key);
    void ClearAll();
    // Appends a pair; a key already present (in any letter case) adds
    // nothing and the first pair stays.
    void Add(const DicMsgPtr &item, const QString &key);

    bool Exists(const QString &key) const { return pairAt(key) != nullptr; }
    bool Exists(int position) const { return pairAt(position) != nullptr; }

private:
    clsPair *pairAt(const QString &key) const;
    clsPair *pairAt(int position) const;
    static QString folded(const QString &key) { return key.toCaseFolded(); }
    void reindex();

    std::vector<std::unique_ptr<clsPair>> m_pairs;
    QHash<QString, int> m_index; // folded key -> 0-based position
};

} // namespace tarvo
