#pragma once

#include <QString>
#include <QStringList>

// A Sign in with Apple request: the scopes asked for, in order, and the
// nonce as Apple receives it (the SHA-256 of the raw nonce, in hex). The raw
// nonce stays with the caller and later goes to the authentication service
// with Apple's identity token.
class AppleSignInRequest {
public:
    static constexpr const char* kScopeFullName = "fullName";
    static constexpr const char* kScopeEmail = "email";

    static AppleSignInRequest withRawNonce(const QString& rawNonce);

    QStringList requestedScopes;
    QString nonce;
};
