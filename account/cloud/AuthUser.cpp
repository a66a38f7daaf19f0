/*
 * Converts a signed-in user to JSON and back; fromJson gives nothing when the uid or the anonymous
 * flag is unusable.
 */
#include "AuthUser.h"

#include <QJsonArray>

namespace cloud {

QJsonObject AuthUser::toJson() const
{
    QJsonObject o { { "uid", uid }, { "isAnonymous", isAnonymous },
        { "providerIds", QJsonArray::fromStringList(providerIds) } };
    // An unset optional leaves its key out, so fromJson restores it as unset and not as an empty
    // string.
    if (displayName)
        o.insert("displayName", *displayName);
    if (email)
        o.insert("email", *email);
    return o;
}

std::optional<AuthUser> AuthUser::fromJson(const QJsonObject& json)
{
    AuthUser user;
    const QJsonValue uid = json.value("uid");
    if (!uid.isString() || uid.toString().isEmpty() || !json.value("isAnonymous").isBool())
        return std::nullopt;
    user.uid = uid.toString();
    user.isAnonymous = json.value("isAnonymous").toBool();
    if (json.value("displayName").isString())
        user.displayName = json.value("displayName").toString();
    if (json.value("email").isString())
        user.email = json.value("email").toString();
    // A missing list reads as empty, and entries that are not strings are skipped.
    for (const QJsonValue& p : json.value("providerIds").toArray()) {
        if (p.isString())
            user.providerIds.append(p.toString());
    }
    return user;
}

} // namespace cloud
