/*
 * Works out the program's folders from the environment and finds configuration files in them.
 * Paths are computed anew on each call, so a changed variable takes effect at once. Apart from
 * ensureDirectory, nothing here creates a folder, so callers call it before writing.
 */
#include "Paths.h"

#include <QDir>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

    QString envPath(const char* name)
    {
        const QByteArray v = qgetenv(name);
        // An empty variable counts the same as an unset one.
        return v.isEmpty() ? QString() : QString::fromLocal8Bit(v);
    }

    QString xdg(const char* var, const QString& fallbackUnderHome)
    {
        QString base = envPath(var);
        // A relative value is ignored, as the XDG base directory specification asks: "conf" gives
        // ~/.config/quorvanel, "/x" gives /x/quorvanel.
        if (base.isEmpty() || !QDir::isAbsolutePath(base))
            base = QDir::homePath() + QLatin1Char('/') + fallbackUnderHome;
        return base + QStringLiteral("/quorvanel");
    }

} // namespace

QString Paths::home()
{
    const QString h = envPath("QUORVANEL_HOME");
    // A relative value is resolved against the current working directory.
    return h.isEmpty() ? QString() : QDir::cleanPath(QDir(h).absolutePath());
}

QString Paths::configDirectory()
{
    const QString h = home();
    return h.isEmpty() ? xdg("XDG_CONFIG_HOME", QStringLiteral(".config")) : h + QStringLiteral("/config");
}

QString Paths::supportDirectory()
{
    const QString h = home();
    return h.isEmpty() ? xdg("XDG_DATA_HOME", QStringLiteral(".local/share")) : h + QStringLiteral("/data");
}

QString Paths::appGroupContainer() { return supportDirectory() + QStringLiteral("/group.com.quorvanel.shared"); }

QString Paths::keychainDirectory() { return supportDirectory() + QStringLiteral("/keychain"); }

QString Paths::runtimeDirectory()
{
    const QString h = home();
    if (!h.isEmpty())
        return h + QStringLiteral("/run");
    const QString rt = envPath("XDG_RUNTIME_DIR");
    if (!rt.isEmpty())
        return rt + QStringLiteral("/quorvanel");
    return supportDirectory() + QStringLiteral("/run");
}

QString Paths::defaultsDatabase() { return supportDirectory() + QStringLiteral("/defaults.sqlite"); }

QString Paths::locateConfigFile(const char* environmentVariable, const QString& fileName)
{
    const QString overridden = qEnvironmentVariable(environmentVariable);
    // An override that names a missing file ends the search, so a mistyped path does not silently
    // load another file.
    if (!overridden.isEmpty())
        return QFile::exists(overridden) ? overridden : QString();
    const QString user = configDirectory() + QLatin1Char('/') + fileName;
    if (QFile::exists(user))
        return user;
    const QString bundled = QStringLiteral(":/quorvanel/") + fileName;
    if (QFile::exists(bundled))
        return bundled;
    return {};
}

bool Paths::ensureDirectory(const QString& path, int mode)
{
    QDir dir(path);
    // An existing folder keeps its mode; a caller that depends on the mode must set it itself, as
    // the keychain does.
    if (dir.exists())
        return true;
    // Parents made by mkpath keep their default mode; only the last folder gets the one asked for.
    if (!QDir().mkpath(path))
        return false;
    ::chmod(QFile::encodeName(path).constData(), mode_t(mode));
    return true;
}

} // namespace platform
