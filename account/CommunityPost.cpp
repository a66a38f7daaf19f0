/*
 * Converts between a community post and the field map of its cloud document. Reading is all or
 * nothing: one field that fails its check rejects the whole post, so no caller sees a partly
 * filled record. Writing produces the same field names and date form that reading expects, with
 * the identifier left out because it belongs to the document.
 */
#include "CommunityPost.h"

#include "account/RecordFields.h"

std::optional<CommunityPost> CommunityPost::fromDocument(const QString& documentId, const QVariantMap& data)
{
    const RecordFields fields(data, RecordFields::Form::Document);
    CommunityPost post;
    QString type;
    if (!fields.read("authorId", post.authorId) || !fields.read("authorAnonName", post.authorAnonName)
        || !fields.read("body", post.body) || !fields.read("type", type) || !fields.read("streakDays", post.streakDays)
        || !fields.read("replyCount", post.replyCount) || !fields.read("createdAt", post.createdAt)
        || !fields.read("reportCount", post.reportCount))
        return std::nullopt;
    // The stored text must name a known post type; an unknown one rejects the post instead of
    // falling back to the default.
    auto postType = postTypeFromRawValue(type);
    if (!postType)
        return std::nullopt;
    post.type = *postType;
    auto reactions = fields.raw("reactions");
    // The exact map type is required, so a missing or differently typed value fails, while an
    // empty map is a post without reactions.
    if (!reactions || reactions->metaType() != QMetaType::fromType<QVariantMap>())
        return std::nullopt;
    const QVariantMap map = reactions->toMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        auto count = RecordFields::toWhole(it.value());
        if (!count)
            return std::nullopt;
        post.reactions.insert(it.key(), *count);
    }
    post.id = documentId;
    return post;
}

std::optional<CommunityPost> CommunityPost::fromSnapshot(const cloud::DocumentSnapshot& snapshot)
{
    if (!snapshot.exists())
        return std::nullopt;
    return fromDocument(snapshot.documentId(), snapshot.data());
}

QVariantMap CommunityPost::toDocument() const
{
    QVariantMap reactionMap;
    // Rebuilt as a QVariantMap because fromDocument() accepts no other map type.
    for (auto it = reactions.begin(); it != reactions.end(); ++it)
        reactionMap.insert(it.key(), it.value());
    QVariantMap map {
        { "authorAnonName", authorAnonName },
        { "body", body },
        { "type", postTypeRawValue(type) },
        { "streakDays", streakDays },
        { "reactions", reactionMap },
        { "replyCount", replyCount },
        { "createdAt", RecordFields::dateValue(createdAt, RecordFields::Form::Document) },
    };
    // Unset optional fields are left out rather than written as null or zero.
    if (authorId)
        map.insert("authorId", *authorId);
    if (reportCount)
        map.insert("reportCount", *reportCount);
    return map;
}
