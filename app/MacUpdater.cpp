/*
 * Answers an update request by opening the page built in through QV_UPDATE_FEED_URL, or else by
 * returning text that points to the package manager. The feed is fixed at compile time.
 */
#include "MacUpdater.h"

#include <QDesktopServices>
#include <QLoggingCategory>
#include <QUrl>

Q_LOGGING_CATEGORY(lcUpdater, "com.quorvanel.MacUpdater")

#ifndef QV_UPDATE_FEED_URL
#define QV_UPDATE_FEED_URL ""
#endif

namespace app {

MacUpdater& MacUpdater::shared()
{
    // Created on first use and never deleted, so it is not torn down with other statics at exit.
    static MacUpdater* updater = new MacUpdater;
    return *updater;
}

MacUpdater::MacUpdater()
{
    qCInfo(lcUpdater).noquote() << "Updater started, feed:" << feedURLString().value_or(QStringLiteral("<none>"));
}

std::optional<QString> MacUpdater::feedURLString()
{
    // A feed made only of blanks counts as none.
    const QString feed = QStringLiteral(QV_UPDATE_FEED_URL).trimmed();
    if (feed.isEmpty())
        return std::nullopt;
    return feed;
}

QString MacUpdater::packageManagerText()
{
    return QStringLiteral("Quorvanel is updated by your system's package manager. Open your software updater, "
                          "or run your distribution's upgrade command, to get the newest version.");
}

QString MacUpdater::checkForUpdates()
{
    // No feed, a scheme other than https and a failed openUrl all end in the package manager text.
    const auto feed = feedURLString();
    const QUrl url(feed.value_or(QString()));
    // Only a web page is opened; nothing is downloaded or run from here.
    if (feed && (url.scheme() == QLatin1String("https")) && QDesktopServices::openUrl(url))
        return QStringLiteral("The update page opened in your browser.");
    return packageManagerText();
}

} // namespace app
