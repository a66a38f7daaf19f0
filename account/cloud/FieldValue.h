#pragma once

#include <QMetaType>
#include <QVariant>
#include <QVariantList>

namespace cloud {

// The special values a write may carry in place of a plain field value:
// remove the field, the server's time of the write, or append the given
// elements unless an equal element is already there. Wrapped in a QVariant
// they sit inside an ordinary field dictionary.
class FieldValue {
public:
    enum class Kind { Delete, ServerTimestamp, ArrayUnion };

    FieldValue() = default;

    static QVariant fieldDelete();
    static QVariant serverTimestamp();
    static QVariant arrayUnion(const QVariantList& elements);

    // The special value inside `value`, when it holds one.
    static const FieldValue* from(const QVariant& value);

    Kind kind() const { return m_kind; }
    const QVariantList& elements() const { return m_elements; }

    bool operator==(const FieldValue&) const = default;

private:
    FieldValue(Kind kind, QVariantList elements);

    Kind m_kind = Kind::Delete;
    QVariantList m_elements;
};

} // namespace cloud

Q_DECLARE_METATYPE(cloud::FieldValue)
