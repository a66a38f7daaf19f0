/*
 * Builds the special write values as variants and recognises them again by their exact metatype.
 */
#include "FieldValue.h"

namespace cloud {

FieldValue::FieldValue(Kind kind, QVariantList elements)
    : m_kind(kind)
    , m_elements(std::move(elements))
{
}

QVariant FieldValue::fieldDelete() { return QVariant::fromValue(FieldValue(Kind::Delete, {})); }

QVariant FieldValue::serverTimestamp() { return QVariant::fromValue(FieldValue(Kind::ServerTimestamp, {})); }

QVariant FieldValue::arrayUnion(const QVariantList& elements)
{
    return QVariant::fromValue(FieldValue(Kind::ArrayUnion, elements));
}

const FieldValue* FieldValue::from(const QVariant& value)
{
    if (value.metaType() != QMetaType::fromType<FieldValue>())
        return nullptr;
    // Points into the variant's own storage, so the result must not be used after value is changed
    // or destroyed.
    return static_cast<const FieldValue*>(value.constData());
}

} // namespace cloud
