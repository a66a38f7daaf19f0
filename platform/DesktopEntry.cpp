/*
 * Reads .desktop files and builds the list of applications that can be started. scanApplications
 * walks the folders from applicationDirectories in order of precedence, derives an id from each
 * file's relative path, lets parse read the file and keeps what isLaunchableApplication accepts.
 * parse itself does not filter, so a caller that reads a single file also gets hidden entries.
 * executable and programFile work later, from the stored Exec value, and touch the file system
 * only to find the program.
 */
#include "DesktopEntry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

namespace platform {
namespace {

    constexpr qint64 kMaxDesktopFileSize = 256 * 1024;

    // Undoes the backslash escapes of a value. An unknown escape yields the character after the
    // backslash, so a doubled backslash becomes one; a lone backslash at the very end is kept.
    QString unescape(const QString& v)
    {
        QString out;
        out.reserve(v.size());
        for (int i = 0; i < v.size(); ++i) {
            if (v[i] == QLatin1Char('\\') && i + 1 < v.size()) {
                const QChar c = v[++i];
                switch (c.unicode()) {
                case 's':
                    out += QLatin1Char(' ');
                    break;
                case 'n':
                    out += QLatin1Char('\n');
                    break;
                case 't':
                    out += QLatin1Char('\t');
                    break;
                case 'r':
                    out += QLatin1Char('\r');
                    break;
                default:
                    out += c;
                    break;
                }
            } else {
                out += v[i];
            }
        }
        return out;
    }

} // namespace

std::optional<DesktopEntry> DesktopEntry::parse(const QString& path, const QString& id, const QString& locale)
{
    QFile f(path);
    if (f.size() > kMaxDesktopFileSize || !f.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    // Name[ll_CC] beats Name[ll] beats Name.
    const QString lang = locale.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    // For de_AT.UTF-8, lang is de_AT and shortLang is de.
    const QString shortLang = lang.section(QLatin1Char('_'), 0, 0);
    DesktopEntry e;
    e.id = id;
    e.path = path;
    bool inMain = false, sawMain = false;
    // Rank of the name held so far: -1 none, 0 plain Name, 1 language only, 2 full locale. A name
    // replaces another only with a higher rank, so the order of lines in the file does not matter.
    int nameRank = -1;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Other groups, such as desktop actions, have Name and Exec keys of their own, which
            // must not overwrite those of the application.
            inMain = line == QLatin1String("[Desktop Entry]");
            sawMain = sawMain || inMain;
            continue;
        }
        if (!inMain)
            continue;
        // Only the first '=' separates, so Exec=env A=1 prog keeps its assignment in the value.
        // Lines without '=' or without a key are skipped.
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        // Trimmed before unescaping, so that a leading space written as \s survives.
        const QString value = unescape(line.mid(eq + 1).trimmed());
        if (key == QLatin1String("Name") && nameRank < 0) {
            e.name = value;
            nameRank = 0;
        } else if (key.startsWith(QLatin1String("Name["))) {
            const QString l = key.mid(5).chopped(1);
            // With de_AT, Name[de_AT] ranks 2, Name[de] ranks 1 and Name[fr] gets -1, which never
            // beats the name held.
            const int rank = (l == lang) ? 2 : (l == shortLang ? 1 : -1);
            if (rank > nameRank) {
                e.name = value;
                nameRank = rank;
            }
        } else if (key == QLatin1String("Exec")) {
            e.exec = value;
        } else if (key == QLatin1String("Icon")) {
            e.icon = value;
        } else if (key == QLatin1String("StartupWMClass")) {
            e.startupWMClass = value;
        } else if (key == QLatin1String("Type")) {
            e.type = value;
        } else if (key == QLatin1String("NoDisplay")) {
            e.noDisplay = value == QLatin1String("true");
        } else if (key == QLatin1String("Hidden")) {
            e.hidden = value == QLatin1String("true");
        }
    }
    if (!sawMain)
        return std::nullopt;
    // An entry that names itself nowhere is called by its id; one that
    // gives an empty name keeps it, as the author wrote it.
    if (nameRank < 0)
        e.name = id;
    return e;
}

QString DesktopEntry::executable() const
{
    const QStringList words = QProcess::splitCommand(exec);
    for (const QString& w : words) {
        // In env LANG=C /opt/a=b/run the first two words are skipped; the third contains '=' too,
        // but its leading slash marks it as a path.
        if (w == QLatin1String("env") || (w.contains(QLatin1Char('=')) && !w.startsWith(QLatin1Char('/'))))
            continue;
        return w;
    }
    return {};
}

QString DesktopEntry::programFile() const
{
    const QString program = executable();
    if (program.isEmpty())
        return {};
    // A relative path such as bin/tool would depend on the working folder, so it is left
    // unresolved.
    if (program.contains(QLatin1Char('/')) && !program.startsWith(QLatin1Char('/')))
        return {};
    const QString found = program.startsWith(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    return found.isEmpty() ? QString() : QFileInfo(found).canonicalFilePath();
}

bool DesktopEntry::isLaunchableApplication() const
{
    // A missing Type counts as an application; Type=Link or Directory does not.
    return !noDisplay && !hidden && !exec.trimmed().isEmpty()
        && (type.isEmpty() || type == QLatin1String("Application"));
}

QStringList DesktopEntry::applicationDirectories()
{
    QStringList dirs;
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    dirs << dataHome + QStringLiteral("/applications");
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& d : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        dirs << d + QStringLiteral("/applications");
    // These folders are added even when XDG_DATA_DIRS omits them, but come last, so they never
    // override an earlier one. Setting QUORVANEL_HOME leaves them out.
    for (const QString& extra : { QStringLiteral("/var/lib/flatpak/exports/share/applications"),
             QDir::homePath() + QStringLiteral("/.local/share/flatpak/exports/share/applications"),
             QStringLiteral("/var/lib/snapd/desktop/applications") })
        if (!dirs.contains(extra) && qEnvironmentVariableIsEmpty("QUORVANEL_HOME"))
            dirs << extra;
    // Keeps the first of equal folders, and with it the precedence.
    dirs.removeDuplicates();
    return dirs;
}

QList<DesktopEntry> DesktopEntry::scanApplications(const QString& locale)
{
    QList<DesktopEntry> result;
    QSet<QString> seen;
    for (const QString& dir : applicationDirectories()) {
        QDirIterator it(
            dir, { QStringLiteral("*.desktop") }, QDir::Files | QDir::Readable, QDirIterator::Subdirectories);
        QStringList files;
        while (it.hasNext())
            files << it.next();
        // The iterator promises no order, and two files in one folder can share an id:
        // kde-foo.desktop and kde/foo.desktop both give kde-foo. Sorting makes the same one win
        // each time, here kde-foo.desktop, as '-' sorts before '/'.
        files.sort();
        for (const QString& file : files) {
            QString rel = QDir(dir).relativeFilePath(file);
            rel.chop(8); // ".desktop"
            const QString id = rel.replace(QLatin1Char('/'), QLatin1Char('-'));
            // The first folder that has an id decides it, even when that copy hides it.
            if (seen.contains(id))
                continue;
            // Claimed before parsing, so a copy that parse rejects also blocks those in later
            // folders.
            seen.insert(id);
            const auto entry = parse(file, id, locale);
            if (entry && entry->isLaunchableApplication())
                result << *entry;
        }
    }
    return result;
}

} // namespace platform
