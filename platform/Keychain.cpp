/*
 * Stores small secrets by service and account, in the Secret Service or in one file per item. Each
 * operation tries the service first when backend() chose it, and turns to the file from itemPath
 * when the service fails. A lookup also consults the file when the service simply has no such
 * item. The calls to the service are synchronous, so the caller waits for its answer.
 */
#include "Keychain.h"

#include "Paths.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>

#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <sys/stat.h>

Q_LOGGING_CATEGORY(lcKeychain, "com.quorvanel.Keychain")

namespace platform {
namespace {

    const SecretSchema* schema()
    {
        // Static because callers get a pointer to it. The schema name is left out of matching, so
        // items are found by the two attributes alone; renaming an attribute would make stored
        // items unreachable. The null entry ends the list.
        static const SecretSchema s = {
            "com.trevanholt.Quorvanel.GenericPassword",
            SECRET_SCHEMA_DONT_MATCH_NAME,
            {
                { "service", SECRET_SCHEMA_ATTRIBUTE_STRING },
                { "account", SECRET_SCHEMA_ATTRIBUTE_STRING },
                { nullptr, SecretSchemaAttributeType(0) },
            },
            0,
            nullptr,
            nullptr,
            nullptr,
            nullptr,
            nullptr,
            nullptr,
            nullptr,
        };
        return &s;
    }

    Keychain::Backend chooseBackend()
    {
        const QByteArray forced = qgetenv("QUORVANEL_KEYCHAIN");
        // Any value other than the two names falls through to the check of the session bus.
        if (forced == "file")
            return Keychain::Backend::File;
        if (forced == "secret-service")
            return Keychain::Backend::SecretService;
        // Only a provider that already runs counts: activating one on demand can
        // pop up an unlock prompt and block the caller.
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected() && bus.interface()
            && bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value())
            return Keychain::Backend::SecretService;
        return Keychain::Backend::File;
    }

} // namespace

Keychain::Backend Keychain::backend()
{
    static const Backend b = chooseBackend();
    return b;
}

// The zero character keeps the two parts distinct: without it "ab" + "c" and "a" + "bc" would hash
// alike and share a file. A change to this formula would leave existing files unfound.
QString Keychain::itemPath(const QString& service, const QString& account)
{
    // Hashing keeps any service or account text from shaping the path.
    const QByteArray id
        = QCryptographicHash::hash((service + QChar(0) + account).toUtf8(), QCryptographicHash::Sha256).toHex();
    return Paths::keychainDirectory() + QLatin1Char('/') + QString::fromLatin1(id) + QStringLiteral(".item");
}

namespace {

    std::optional<QByteArray> readFile(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        return f.readAll();
    }

    bool writeFile(const QString& path, const QByteArray& data)
    {
        if (!Paths::ensureDirectory(Paths::keychainDirectory(), 0700))
            return false;
        ::chmod(QFile::encodeName(Paths::keychainDirectory()).constData(), 0700);
        // The data goes to a temporary file that replaces the old one only on commit, so a failed
        // write keeps the previous item. QSaveFile remembers a write error and makes commit return
        // false, which is why the result of write is not tested.
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        // Set before any data is written, so the secret does not lie in a file with wider
        // permissions.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        f.write(data);
        return f.commit();
    }

    // A provider that runs can still fail (a locked or missing default
    // collection, a provider that quit): the item then goes to the file store,
    // which every read also consults, so nothing written is lost.
    void warnFallback(const char* what, GError* error)
    {
        // Takes over the error and frees it, so it must not be null and callers may not read it
        // afterwards.
        qCWarning(lcKeychain) << "Secret Service" << what << "failed:" << error->message << "- using the file store";
        g_error_free(error);
    }

} // namespace

std::optional<QByteArray> Keychain::read(const QString& service, const QString& account)
{
    Lookup found = lookup(service, account);
    // Absent and Unavailable both become nullopt here; a caller that must tell them apart uses
    // lookup.
    if (found.status != ReadStatus::Found)
        return std::nullopt;
    return found.data;
}

Keychain::Lookup Keychain::lookup(const QString& service, const QString& account)
{
    // Remembers a service failure, so that a missing file is later reported as Unavailable and not
    // as Absent.
    bool failed = false;
    if (backend() == Backend::SecretService) {
        GError* error = nullptr;
        const QByteArray s = service.toUtf8(), a = account.toUtf8();
        SecretValue* value = secret_password_lookup_binary_sync(
            schema(), nullptr, &error, "service", s.constData(), "account", a.constData(), nullptr);
        if (error) {
            failed = true;
            warnFallback("lookup", error);
        }
        // A null value without an error means the service has no such item, and the file is tried
        // next. An empty secret still has a value and counts as Found.
        if (value) {
            gsize len = 0;
            const gchar* bytes = secret_value_get(value, &len);
            // Copied with its length, since the secret may contain zero bytes, and before the
            // unref, since the bytes belong to value.
            QByteArray out(bytes, qsizetype(len));
            secret_value_unref(value);
            return { ReadStatus::Found, out };
        }
    }
    const QString path = itemPath(service, account);
    if (std::optional<QByteArray> data = readFile(path))
        return { ReadStatus::Found, *data };
    // A file that exists here could not be opened, so the item may be there. Absent is returned
    // only when neither store gave a sign of trouble.
    if (failed || QFile::exists(path))
        return { ReadStatus::Unavailable, {} };
    return { ReadStatus::Absent, {} };
}

bool Keychain::write(const QString& service, const QString& account, const QByteArray& data)
{
    if (backend() == Backend::SecretService) {
        GError* error = nullptr;
        const QByteArray s = service.toUtf8(), a = account.toUtf8();
        // The label is text for people to read in keyring tools; lookups do not use it.
        const QByteArray label = (service + QStringLiteral(" (") + account + QLatin1Char(')')).toUtf8();
        SecretValue* value = secret_value_new(data.constData(), data.size(), "application/octet-stream");
        const gboolean ok = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(),
            value, nullptr, &error, "service", s.constData(), "account", a.constData(), nullptr);
        secret_value_unref(value);
        if (error)
            warnFallback("store", error);
        else if (ok) {
            // An older copy that went to the file store must not outlive this one.
            QFile::remove(itemPath(service, account));
            return true;
        }
    }
    return writeFile(itemPath(service, account), data);
}

bool Keychain::remove(const QString& service, const QString& account)
{
    bool removed = false;
    if (backend() == Backend::SecretService) {
        GError* error = nullptr;
        const QByteArray s = service.toUtf8(), a = account.toUtf8();
        removed = secret_password_clear_sync(
            schema(), nullptr, &error, "service", s.constData(), "account", a.constData(), nullptr);
        if (error)
            warnFallback("delete", error);
    }
    // The file goes whatever the service answered, or a copy left by an earlier fallback would
    // turn up in the next lookup. It stands left of || because a true removed would otherwise skip
    // it.
    return QFile::remove(itemPath(service, account)) || removed;
}

} // namespace platform
