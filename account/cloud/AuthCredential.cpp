/*
 * Builds credentials for the three sign-in methods. Each factory sets the provider id and only the
 * fields its method uses, leaving the other strings null, so providerId tells a consumer which
 * getters hold data.
 */
#include "AuthCredential.h"

namespace cloud {

AuthCredential AuthCredential::apple(const QString& identityToken, const QString& rawNonce, const QString& fullName)
{
    AuthCredential c;
    c.m_providerId = QLatin1String(kAppleProviderId);
    c.m_identityToken = identityToken;
    c.m_rawNonce = rawNonce;
    c.m_fullName = fullName;
    return c;
}

AuthCredential AuthCredential::google(const QString& identityToken, const QString& accessToken)
{
    AuthCredential c;
    c.m_providerId = QLatin1String(kGoogleProviderId);
    c.m_identityToken = identityToken;
    c.m_accessToken = accessToken;
    return c;
}

AuthCredential AuthCredential::emailPassword(const QString& email, const QString& password)
{
    AuthCredential c;
    c.m_providerId = QLatin1String(kPasswordProviderId);
    c.m_email = email;
    c.m_password = password;
    return c;
}

} // namespace cloud
