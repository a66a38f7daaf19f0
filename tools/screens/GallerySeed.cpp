/*
 * Writes a made-up application into the user's data directory: an SVG icon and a desktop entry
 * that points to it. The icon's absolute path goes into the entry, whose own path is returned to
 * the caller.
 */
#include "GallerySeed.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace galleryseed {

namespace {

    bool writeText(const QString& path, const QString& text)
    {
        // QSaveFile does not create missing directories. It writes to a temporary file, and
        // commit() puts that in place only if the writing succeeded.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(text.toUtf8());
        return file.commit();
    }

} // namespace

QString installApp(const QString& id, const QString& name, const QColor& color)
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    const QString icon = dataHome + QStringLiteral("/icons/gallery/") + id + QStringLiteral(".svg");
    // Escaped after the cut, so a name starting with an ampersand yields its whole entity and the
    // SVG stays well formed.
    const QString initial = name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper().toHtmlEscaped();
    writeText(icon,
        QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 64 64' width='64' height='64'>"
                       "<defs><linearGradient id='g' x1='0' y1='0' x2='1' y2='1'><stop offset='0' stop-color='%1'/>"
                       "<stop offset='1' stop-color='%2'/></linearGradient></defs>"
                       "<rect x='2' y='2' width='60' height='60' rx='15' fill='url(#g)'/>"
                       "<text x='32' y='43' font-family='sans-serif' font-weight='bold' font-size='30' fill='white' "
                       "text-anchor='middle'>%3</text></svg>")
            .arg(color.lighter(125).name(), color.darker(125).name(), initial));
    const QString entry = dataHome + QStringLiteral("/applications/") + id + QStringLiteral(".desktop");
    // Exec takes the last dotted part of the id in lower case: org.example.Notes gives notes.
    writeText(entry,
        QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nIcon=%3\n")
            .arg(name, id.section(QLatin1Char('.'), -1).toLower(), icon));
    return entry;
}

} // namespace galleryseed
