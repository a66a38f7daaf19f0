#pragma once

#include <QByteArray>
#include <QString>

// How the PIN is kept in the keychain item: never the PIN itself but a salted
// PBKDF2-HMAC-SHA256 record, "pbkdf2-sha256$<iterations>$<salt>$<hash>" (base64),
// so a copied item does not give the PIN away without a search that each
// guess makes slow. An item without the prefix is a PIN stored in clear by
// an earlier version.
namespace passcoderecord {

constexpr int kIterations = 600000;

// A new record with a fresh 16-byte random salt; empty when no random bytes
// could be had.
QByteArray make(const QString& pin, int iterations = kIterations);
bool isHashed(const QByteArray& item);
// Whether `pin` opens `item`, in constant time for a record; a legacy item
// must equal the PIN's UTF-8 bytes. A malformed record matches nothing.
bool matches(const QByteArray& item, const QString& pin);
// PINs compare after Unicode normalisation (NFC).
QString normalised(const QString& pin);

} // namespace passcoderecord
