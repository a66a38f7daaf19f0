/*
 * Plain functions that turn a search text into a needle, pick the apps it matches, sort them and
 * build the map a view draws. They keep no state of their own, so callers combine them freely:
 * needle() first, then matching(), then row() for each app left.
 */
#include "AppRows.h"

#include <QCollator>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace approws {

namespace {

    bool isDropped(QChar c, Trim trim)
    {
        switch (trim) {
        case Trim::SpacesAndTabs:
            return c == QLatin1Char(' ') || c == QLatin1Char('\t');
        case Trim::SpacesNotLineBreaks:
            // The tab is named separately because Unicode files it under control characters, as it
            // does line feeds. The category covers others such as the no-break space.
            return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
        case Trim::AllWhiteSpace:
            return c.isSpace();
        }
        return false;
    }

} // namespace

QString trimmed(const QString& search, Trim trim)
{
    qsizetype begin = 0;
    qsizetype end = search.size();
    // Both loops stop where the indexes meet, so a text of nothing but white space gives an empty
    // one. For two spaces, "a b" and a tab, begin is 2 and end is 5, which leaves "a b".
    while (begin < end && isDropped(search.at(begin), trim))
        ++begin;
    while (end > begin && isDropped(search.at(end - 1), trim))
        --end;
    return search.mid(begin, end - begin);
}

QString needle(const QString& search, Trim trim) { return trimmed(search, trim).toLower(); }

// Lower-cases the app's side only, so the needle must already be lower case, as needle() returns
// it.
QList<BlocklistApp> matching(const QList<BlocklistApp>& apps, const QString& needle)
{
    if (needle.isEmpty())
        return apps;
    QList<BlocklistApp> kept;
    for (const auto& app : apps)
        if (app.name.toLower().contains(needle) || app.id.toLower().contains(needle))
            kept.append(app);
    return kept;
}

bool isWebApp(const QString& id)
{
    // Chromium-family browsers name a web app's entry after the browser, the
    // 32-letter app id and the profile; Firefox web apps and GNOME Web have
    // fixed prefixes. A browser's own entry (or its remote-desktop helper)
    // matches none of these.
    static const QRegularExpression pattern(
        QStringLiteral("^(?:(?:chrome|chromium|brave|msedge)-[a-p]{32}-|FFPWA-|org\\.gnome\\.Epiphany\\.WebApp[_-]|"
                       "com\\.apple\\.Safari\\.WebApp\\.)"));
    return pattern.match(id).hasMatch();
}

QString iconSource(const QString& id)
{
    // Encoding keeps characters such as "/", "?" and "#" in an id from being read as parts of the
    // URL: "a/b" becomes "a%2Fb".
    return QStringLiteral("image://appicon/") + QString::fromLatin1(QUrl::toPercentEncoding(id));
}

QVariantMap row(const BlocklistApp& app)
{
    return { { QStringLiteral("id"), app.id }, { QStringLiteral("name"), app.name },
        { QStringLiteral("path"), app.path }, { QStringLiteral("icon"), iconSource(app.id) },
        { QStringLiteral("webApp"), isWebApp(app.id) } };
}

void sortByName(QList<BlocklistApp>& apps)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The comparison must be strictly "less than": with "<= 0" equal names would break the
    // ordering the sort relies on.
    std::stable_sort(apps.begin(), apps.end(),
        [&collator](const BlocklistApp& a, const BlocklistApp& b) { return collator.compare(a.name, b.name) < 0; });
}

} // namespace approws
