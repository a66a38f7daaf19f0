#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace cloud {

// The signed-in user as the authentication service describes it.
struct AuthUser {
    QString uid;
    bool isAnonymous = false;
    std::optional<QString> displayName;
    std::optional<QString> email;
    QStringList providerIds; // one entry per linked sign-in method, e.g. "apple.com"

    bool operator==(const AuthUser&) const = default;

    QJsonObject toJson() const;
    static std::optional<AuthUser> fromJson(const QJsonObject& json);
};

} // namespace cloud
