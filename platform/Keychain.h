#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

// Generic passwords (service + account -> bytes). The Secret Service holds
// them when one runs on the session bus; otherwise one file per item in a
// private folder (0700, files 0600). The backend is chosen once per process
// (QUORVANEL_KEYCHAIN=file|secret-service overrides) so reads and writes
// never split across two stores.
class Keychain
{
public:
    enum class Backend { SecretService, File };

    static Backend backend();
    static std::optional<QByteArray> read(const QString& service, const QString& account);
    static bool write(const QString& service, const QString& account, const QByteArray& data);
    static bool remove(const QString& service, const QString& account);

    // The file used for an item when the file backend is in use.
    static QString itemPath(const QString& service, const QString& account);
};

} // namespace platform
