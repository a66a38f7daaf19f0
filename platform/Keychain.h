#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

// Generic passwords (service + account -> bytes). The Secret Service holds
// them when one runs on the session bus; otherwise one file per item in a
// private folder (0700, files 0600). The backend is chosen once per process
// (QUORVANEL_KEYCHAIN=file|secret-service overrides). When the Secret Service
// fails an operation, the item goes to the file store instead; reads look
// there too, and a successful Secret Service write drops the file copy.
class Keychain {
public:
    enum class Backend { SecretService, File };

    static Backend backend();
    static std::optional<QByteArray> read(const QString& service, const QString& account);
    // A read that keeps "no such item" apart from "the keychain could not be
    // read" (a locked or failing Secret Service with no file copy, a file
    // that exists but cannot be opened).
    enum class ReadStatus { Found, Absent, Unavailable };
    struct Lookup {
        ReadStatus status;
        QByteArray data;
    };
    static Lookup lookup(const QString& service, const QString& account);
    static bool write(const QString& service, const QString& account, const QByteArray& data);
    static bool remove(const QString& service, const QString& account);

    // The file used for an item by the file store.
    static QString itemPath(const QString& service, const QString& account);
};

} // namespace platform
