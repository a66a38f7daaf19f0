/*
 * Carries the data of one sign-in attempt as a plain value that can be copied into coroutines. The
 * three factories keep the provider id and the filled fields in step, and there are no setters to
 * break that.
 */
#pragma once

#include <QString>

namespace cloud {

// What a sign-in, link or re-authentication hands to the authentication
// service: an identity token of a provider, or an e-mail and password.
class AuthCredential {
public:
    static constexpr const char* kAppleProviderId = "apple.com";
    static constexpr const char* kGoogleProviderId = "google.com";
    static constexpr const char* kPasswordProviderId = "password";

    static AuthCredential apple(const QString& identityToken, const QString& rawNonce, const QString& fullName = {});
    static AuthCredential google(const QString& identityToken, const QString& accessToken);
    static AuthCredential emailPassword(const QString& email, const QString& password);

    QString providerId() const { return m_providerId; }
    QString identityToken() const { return m_identityToken; }
    QString accessToken() const { return m_accessToken; }
    QString rawNonce() const { return m_rawNonce; }
    QString fullName() const { return m_fullName; }
    QString email() const { return m_email; }
    QString password() const { return m_password; }
    // Decided by the provider id alone, not by whether a password is present.
    bool isPassword() const { return m_providerId == QLatin1String(kPasswordProviderId); }

    // Compares every field, so two credentials of one account with different tokens are unequal.
    bool operator==(const AuthCredential&) const = default;

private:
    QString m_providerId;
    QString m_identityToken;
    QString m_accessToken;
    QString m_rawNonce;
    QString m_fullName;
    QString m_email;
    QString m_password;
};

} // namespace cloud
