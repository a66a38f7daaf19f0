/*
 * Splits one document write into plain values, a list of touched paths and transforms, and later
 * plays it onto a document's fields. set and update check the path, then use collect, which
 * recurses through nested maps and fills m_mask and m_transforms as it goes. applyTo reads these
 * parts in a fixed order: the mask decides what is copied or removed, and the transforms run last,
 * on that result. A masked path without a value in m_fields means the field is deleted, so the two
 * must be filled together.
 */
#include "DocumentWrite.h"

#include "account/cloud/DocumentPath.h"
#include "account/cloud/DocumentValueCodec.h"

namespace cloud {

namespace {

    CloudError invalid(const QString& what) { return CloudError::database(CloudError::InvalidArgument, what); }

    bool isMap(const QVariant& v) { return v.metaType() == QMetaType::fromType<QVariantMap>(); }

} // namespace

// Sorts each entry of data into target, m_mask or m_transforms, with prefix as the path of the map
// being walked. Keys are taken literally, so a dot stays part of the name. Merging {a: {b: 1, c:
// delete}} gives the fields {a: {b: 1}} and the mask [a, b], [a, c].
CloudResult<void> DocumentWrite::collect(
    const QVariantMap& data, const QStringList& prefix, Mode mode, QVariantMap& target)
{
    for (auto it = data.begin(); it != data.end(); ++it) {
        if (it.key().isEmpty())
            return invalid(QStringLiteral("Field names cannot be empty."));
        const QStringList path = prefix + QStringList { it.key() };
        if (const FieldValue* special = FieldValue::from(it.value())) {
            if (special->kind() == FieldValue::Kind::Delete) {
                if (mode != Mode::Merge || !m_mask)
                    return invalid(QStringLiteral("A field delete can only be used with an update or a merge."));
                // Only the path is recorded; as target gets no value for it, applyTo removes the
                // field.
                m_mask->append(path);
                continue;
            }
            Transform t { path, special->kind(), {} };
            for (const QVariant& element : special->elements()) {
                auto normalized = DocumentValueCodec::normalize(element);
                if (!normalized)
                    return normalized.error();
                t.elements.append(normalized.value());
            }
            m_transforms.append(t);
            continue;
        }
        QVariant plain = it.value();
        // Hashes become maps so that the recursion below also finds special values inside them.
        if (plain.metaType() == QMetaType::fromType<QVariantHash>()) {
            QVariantMap m;
            const QVariantHash h = plain.toHash();
            for (auto h_it = h.begin(); h_it != h.end(); ++h_it)
                m.insert(h_it.key(), h_it.value());
            plain = m;
        }
        // An empty map in a merge has no fields to walk, so it takes the plain path below and gets
        // its own mask entry, which replaces the field with an empty map.
        if (isMap(plain) && (mode != Mode::Merge || !plain.toMap().isEmpty())) {
            // In a merge a nested map is merged field by field; in a set or
            // inside an update value it is kept whole, but special values
            // inside it still become transforms.
            QVariantMap nested;
            const Mode inner = mode == Mode::Merge ? Mode::Merge : Mode::Set;
            if (auto r = collect(plain.toMap(), path, inner, nested); !r)
                return r;
            // In a merge, a map that held only deletes and transforms is not stored, since its
            // paths already stand in m_mask or m_transforms.
            if (mode != Mode::Merge || !nested.isEmpty() || plain.toMap().isEmpty())
                target.insert(it.key(), nested);
            continue;
        }
        auto normalized = DocumentValueCodec::normalize(plain);
        if (!normalized)
            return normalized.error();
        target.insert(it.key(), normalized.value());
        // A merge masks the leaves only, so their siblings in the stored map survive. For an
        // update, the caller adds the whole path itself.
        if (mode == Mode::Merge)
            m_mask->append(path);
    }
    return {};
}

CloudResult<DocumentWrite> DocumentWrite::set(const QString& path, const QVariantMap& data, bool merge)
{
    if (auto segments = DocumentPath::documentSegments(path); !segments)
        return segments.error();
    DocumentWrite w;
    w.m_path = path;
    // An empty mask still means a merge: with empty data applyTo keeps the current fields, whereas
    // no mask would replace them all.
    if (merge)
        w.m_mask = QList<QStringList>();
    QVariantMap fields;
    if (auto r = w.collect(data, {}, merge ? Mode::Merge : Mode::Set, fields); !r)
        return r.error();
    w.m_fields = fields;
    return w;
}

CloudResult<DocumentWrite> DocumentWrite::update(const QString& path, const QVariantMap& data)
{
    if (auto segments = DocumentPath::documentSegments(path); !segments)
        return segments.error();
    DocumentWrite w;
    w.m_path = path;
    w.m_requiresExisting = true;
    w.m_mask = QList<QStringList>();
    for (auto it = data.begin(); it != data.end(); ++it) {
        // "a.b" becomes [a, b]; an empty key or "a..b" yields an empty part and is refused.
        const QStringList fieldPath = it.key().split(QLatin1Char('.'));
        for (const QString& s : fieldPath) {
            if (s.isEmpty())
                return invalid(QStringLiteral("Invalid field path: %1").arg(it.key()));
        }
        if (const FieldValue* special = FieldValue::from(it.value())) {
            if (special->kind() == FieldValue::Kind::Delete) {
                w.m_mask->append(fieldPath);
                continue;
            }
            Transform t { fieldPath, special->kind(), {} };
            for (const QVariant& element : special->elements()) {
                auto normalized = DocumentValueCodec::normalize(element);
                if (!normalized)
                    return normalized.error();
                t.elements.append(normalized.value());
            }
            w.m_transforms.append(t);
            continue;
        }
        // collect works on maps, so the value is wrapped under its last name with the parents as
        // prefix. For "a.b" holding {t: serverTimestamp}, the transform gets the path [a, b, t]
        // and b itself becomes an empty map.
        QVariantMap holder;
        if (auto r = w.collect(QVariantMap { { fieldPath.last(), it.value() } }, fieldPath.mid(0, fieldPath.size() - 1),
                Mode::Update, holder);
            !r)
            return r.error();
        setValueAt(w.m_fields, fieldPath, holder.value(fieldPath.last()));
        // The mask names the whole path, so a map given here replaces the stored one instead of
        // being merged.
        w.m_mask->append(fieldPath);
    }
    return w;
}

CloudResult<DocumentWrite> DocumentWrite::remove(const QString& path)
{
    if (auto segments = DocumentPath::documentSegments(path); !segments)
        return segments.error();
    DocumentWrite w;
    w.m_path = path;
    w.m_delete = true;
    return w;
}

std::optional<QVariant> DocumentWrite::valueAt(const QVariantMap& fields, const QStringList& path)
{
    const QVariantMap* level = &fields;
    QVariantMap holder;
    for (qsizetype i = 0; i < path.size(); ++i) {
        auto it = level->constFind(path.at(i));
        if (it == level->constEnd())
            return std::nullopt;
        if (i == path.size() - 1)
            return *it;
        if (!isMap(*it))
            return std::nullopt;
        // toMap returns a copy, so holder has to keep it alive while level points at it in the
        // next round.
        holder = it->toMap();
        level = &holder;
    }
    return std::nullopt;
}

void DocumentWrite::setValueAt(QVariantMap& fields, const QStringList& path, const QVariant& value)
{
    if (path.isEmpty())
        return;
    if (path.size() == 1) {
        fields.insert(path.first(), value);
        return;
    }
    // Creates the entry when it is missing. A child that is not a map gives way to a new map, and
    // since nested is a copy it must be written back.
    QVariant& child = fields[path.first()];
    QVariantMap nested = isMap(child) ? child.toMap() : QVariantMap();
    setValueAt(nested, path.mid(1), value);
    child = nested;
}

void DocumentWrite::removeValueAt(QVariantMap& fields, const QStringList& path)
{
    if (path.isEmpty())
        return;
    if (path.size() == 1) {
        fields.remove(path.first());
        return;
    }
    auto it = fields.find(path.first());
    // With no map on the way there is nothing to remove. Parents that become empty are kept.
    if (it == fields.end() || !isMap(*it))
        return;
    QVariantMap nested = it->toMap();
    removeValueAt(nested, path.mid(1));
    *it = nested;
}

CloudResult<std::optional<QVariantMap>> DocumentWrite::applyTo(
    const std::optional<QVariantMap>& current, const Timestamp& now) const
{
    // An empty optional inside a successful result means the document is gone, which keeps it
    // apart from an error. Deleting a missing document succeeds too.
    if (m_delete)
        return std::optional<QVariantMap>();
    if (m_requiresExisting && !current)
        return CloudError::database(CloudError::NotFound, QStringLiteral("No document to update: %1").arg(m_path));
    QVariantMap result;
    if (!m_mask) {
        result = m_fields;
    } else {
        result = current.value_or(QVariantMap());
        for (const QStringList& path : *m_mask) {
            if (auto value = valueAt(m_fields, path))
                setValueAt(result, path, *value);
            else
                removeValueAt(result, path);
        }
    }
    for (const Transform& t : m_transforms) {
        if (t.kind == FieldValue::Kind::ServerTimestamp) {
            setValueAt(result, t.fieldPath, QVariant::fromValue(now));
            continue;
        }
        // A missing value or one that is not a list counts as an empty list. Because list grows
        // during the loop, repeated new elements are added once: [1, 2] with [2, 3, 3] gives [1,
        // 2, 3].
        const auto existing = valueAt(result, t.fieldPath);
        QVariantList list = existing && existing->metaType() == QMetaType::fromType<QVariantList>() ? existing->toList()
                                                                                                    : QVariantList();
        for (const QVariant& element : t.elements) {
            const bool present = std::any_of(list.begin(), list.end(),
                [&](const QVariant& have) { return DocumentValueCodec::equal(have, element); });
            if (!present)
                list.append(element);
        }
        setValueAt(result, t.fieldPath, list);
    }
    return std::optional<QVariantMap>(result);
}

} // namespace cloud
