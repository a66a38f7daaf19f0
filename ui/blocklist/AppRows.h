#pragma once

#include "engine/BlocklistApp.h"

#include <QList>
#include <QString>
#include <QVariantMap>

// What the editor's app lists share: how a search is read, which entries are
// a browser's web apps, and the row a view draws for an app.
namespace approws {

// How much white space a search drops at its ends before it is compared.
enum class Trim {
    SpacesAndTabs, // spaces and tabs only
    SpacesNotLineBreaks, // every space separator and tab, but no line break
    AllWhiteSpace, // line breaks too
};

// The text without that white space at its ends.
QString trimmed(const QString& text, Trim trim);
// The lower-cased needle of a search text.
QString needle(const QString& search, Trim trim);
// The apps whose lower-cased name, or else id, contains the needle; all of
// them for an empty needle. Order kept.
QList<BlocklistApp> matching(const QList<BlocklistApp>& apps, const QString& needle);

// An entry a browser made for a web app, which runs inside the browser.
bool isWebApp(const QString& id);

// The id as an image of the app-icon provider.
QString iconSource(const QString& id);
// {id, name, path, icon, webApp}; the caller adds its own states.
QVariantMap row(const BlocklistApp& app);

// Apps sorted by name in the user's language, ignoring case, equal names in
// their given order.
void sortByName(QList<BlocklistApp>& apps);

} // namespace approws
