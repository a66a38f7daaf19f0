/*
 * Builds the request from the caller's raw nonce, with the name scope first and only the hash
 * kept.
 */
#include "AppleSignInRequest.h"

#include "account/UserManager.h"

AppleSignInRequest AppleSignInRequest::withRawNonce(const QString& rawNonce)
{
    AppleSignInRequest request;
    request.requestedScopes = QStringList { QLatin1String(kScopeFullName), QLatin1String(kScopeEmail) };
    request.nonce = UserManager::sha256Hex(rawNonce);
    return request;
}
