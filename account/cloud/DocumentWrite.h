#pragma once

#include "account/cloud/CloudResult.h"
#include "account/cloud/FieldValue.h"
#include "account/cloud/Timestamp.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace cloud {

// One write of one document, taken apart the way the database applies it:
// plain field values, the field paths a merge or update touches (its mask),
// the special values as field transforms, and whether the document must
// exist. The REST client sends it as it is; the embedded backend applies it
// with applyTo, so both treat merges, deletes and transforms alike.
class DocumentWrite {
public:
    struct Transform {
        QStringList fieldPath;
        FieldValue::Kind kind = FieldValue::Kind::ServerTimestamp;
        QVariantList elements; // normalized values for an array union

        bool operator==(const Transform&) const = default;
    };

    // Replaces the whole document, or with `merge` only the fields given
    // (nested maps are merged field by field).
    static CloudResult<DocumentWrite> set(const QString& path, const QVariantMap& data, bool merge);
    // Changes the named fields of an existing document; a key with dots
    // names a nested field ("a.b").
    static CloudResult<DocumentWrite> update(const QString& path, const QVariantMap& data);
    static CloudResult<DocumentWrite> remove(const QString& path);

    QString path() const { return m_path; }
    bool isDelete() const { return m_delete; }
    const QVariantMap& fields() const { return m_fields; }
    // Nothing for a write that replaces the whole document.
    const std::optional<QList<QStringList>>& mask() const { return m_mask; }
    const QList<Transform>& transforms() const { return m_transforms; }
    bool requiresExisting() const { return m_requiresExisting; }

    // The document's fields after this write, given its fields before it
    // (nothing when it does not exist) and the time the write is applied.
    // Nothing back means the write deletes the document.
    CloudResult<std::optional<QVariantMap>> applyTo(
        const std::optional<QVariantMap>& current, const Timestamp& now) const;

    static std::optional<QVariant> valueAt(const QVariantMap& fields, const QStringList& path);
    static void setValueAt(QVariantMap& fields, const QStringList& path, const QVariant& value);
    static void removeValueAt(QVariantMap& fields, const QStringList& path);

private:
    enum class Mode { Set, Merge, Update };
    CloudResult<void> collect(const QVariantMap& data, const QStringList& prefix, Mode mode, QVariantMap& target);

    QString m_path;
    bool m_delete = false;
    QVariantMap m_fields;
    std::optional<QList<QStringList>> m_mask;
    QList<Transform> m_transforms;
    bool m_requiresExisting = false;
};

} // namespace cloud
