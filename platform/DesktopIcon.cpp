#include "DesktopIcon.h"

#include "DesktopEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QLocale>

namespace platform {

namespace {

    // A picture file at the asked size; null when it cannot be read.
    QImage readIconFile(const QString& path, int pixels)
    {
        // Icon= is whatever the entry says: a pipe or a device would never end,
        // and no icon is this big.
        const QFileInfo info(path);
        if (!info.isFile() || info.size() > 16 * 1024 * 1024)
            return {};
        QImageReader reader(path);
        reader.setAutoTransform(true);
        // Vector icons are drawn at the size they are shown at.
        const QSize natural = reader.size();
        if (reader.supportsOption(QImageIOHandler::ScaledSize) && natural.isValid()
            && (reader.format() == "svg" || reader.format() == "svgz"))
            reader.setScaledSize(natural.scaled(pixels, pixels, Qt::KeepAspectRatio));
        return reader.read();
    }

    // The data folders the desktop entries came from, where hicolor/ and
    // pixmaps/ keep the icons of applications that install no theme of their own.
    QStringList iconDataDirectories()
    {
        QStringList out;
        for (QString dir : DesktopEntry::applicationDirectories()) {
            dir.chop(int(qstrlen("/applications")));
            out << dir;
        }
        return out;
    }

    QImage themedIcon(QString name, int pixels)
    {
        // "name.png" is not allowed by the icon naming rules, but common.
        for (const char* ext : { ".png", ".svg", ".xpm" }) {
            if (name.endsWith(QLatin1String(ext))) {
                name.chop(4);
                break;
            }
        }
        if (name.isEmpty() || name.contains(QLatin1Char('/')))
            return {};
        const QIcon icon = QIcon::fromTheme(name);
        if (!icon.isNull()) {
            const QImage image = icon.pixmap(QSize(pixels, pixels)).toImage();
            if (!image.isNull())
                return image;
        }
        // Large enough sizes first, then the vector one, then whatever is left.
        static const char* const sizes[] = { "128x128", "256x256", "scalable", "512x512", "192x192", "96x96", "64x64",
            "48x48", "32x32", "24x24", "22x22", "16x16" };
        QStringList candidates;
        for (const QString& data : iconDataDirectories()) {
            for (const char* size : sizes)
                for (const char* ext : { ".png", ".svg" })
                    candidates << QStringLiteral("%1/icons/hicolor/%2/apps/%3%4")
                                      .arg(data, QLatin1String(size), name, QLatin1String(ext));
            for (const char* ext : { ".png", ".svg", ".xpm" })
                candidates << QStringLiteral("%1/pixmaps/%2%3").arg(data, name, QLatin1String(ext));
        }
        for (const QString& path : candidates) {
            if (!QFileInfo::exists(path))
                continue;
            const QImage image = readIconFile(path, pixels);
            if (!image.isNull())
                return image;
        }
        return {};
    }

} // namespace

QImage iconNamed(const QString& iconValue, int pixels)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    const QString icon = iconValue.trimmed();
    if (icon.isEmpty())
        return {};
    if (QDir::isAbsolutePath(icon))
        return readIconFile(icon, pixels);
    return themedIcon(icon, pixels);
}

QImage desktopEntryIcon(const QString& desktopFile, int pixels)
{
    if (desktopFile.isEmpty() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    const auto entry
        = DesktopEntry::parse(desktopFile, QFileInfo(desktopFile).completeBaseName(), QLocale::system().name());
    if (!entry)
        return {};
    return iconNamed(entry->icon, pixels);
}

QString desktopFileForId(const QString& id)
{
    if (id.isEmpty() || id.contains(QLatin1Char('/')) || id.startsWith(QLatin1Char('.')) || id.contains(QChar(0)))
        return {};
    // An id stands for a file directly in the folder, or below it with its
    // dashes as folder separators (kde-org.kate is kde/org.kate.desktop).
    const QStringList parts = id.split(QLatin1Char('-'));
    for (const QString& dir : DesktopEntry::applicationDirectories()) {
        for (int folders = 0; folders < parts.size(); ++folders) {
            QStringList path = parts.mid(0, folders);
            path << parts.mid(folders).join(QLatin1Char('-'));
            const QString file = dir + QLatin1Char('/') + path.join(QLatin1Char('/')) + QStringLiteral(".desktop");
            if (QFileInfo(file).isFile())
                return file;
        }
    }
    return {};
}

} // namespace platform
