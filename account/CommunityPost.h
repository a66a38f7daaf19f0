#pragma once

#include "account/PostType.h"
#include "account/cloud/DocumentSnapshot.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <optional>

// A post of the community feed as a cloud document. Nothing in this version
// reads or writes posts yet; the record and its coding are kept so that
// documents carrying it stay readable.
struct CommunityPost {
    std::optional<QString> id; // the document's identifier, never a field
    std::optional<QString> authorId;
    QString authorAnonName;
    QString body;
    PostType type = PostType::Freetext;
    qint64 streakDays = 0;
    QMap<QString, qint64> reactions;
    qint64 replyCount = 0;
    QDateTime createdAt;
    std::optional<qint64> reportCount;

    bool operator==(const CommunityPost&) const = default;

    static std::optional<CommunityPost> fromDocument(const QString& documentId, const QVariantMap& data);
    static std::optional<CommunityPost> fromSnapshot(const cloud::DocumentSnapshot& snapshot);
    QVariantMap toDocument() const;
};
