/*
 * Maps post types to their raw texts and back; the two functions must stay in step.
 */
#include "PostType.h"

QString postTypeRawValue(PostType type)
{
    switch (type) {
    case PostType::Freetext:
        return QStringLiteral("freetext");
    case PostType::Milestone:
        return QStringLiteral("milestone");
    case PostType::Checkin:
        return QStringLiteral("checkin");
    }
    // Reached only by a value outside the enum, such as one made by a cast.
    return QStringLiteral("freetext");
}

std::optional<PostType> postTypeFromRawValue(const QString& raw)
{
    if (raw == QLatin1String("freetext"))
        return PostType::Freetext;
    if (raw == QLatin1String("milestone"))
        return PostType::Milestone;
    if (raw == QLatin1String("checkin"))
        return PostType::Checkin;
    // The match is exact, so "Milestone" with a capital yields nothing.
    return std::nullopt;
}
