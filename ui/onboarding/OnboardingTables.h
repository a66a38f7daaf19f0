#pragma once

#include <QStringList>
#include <QVariantList>

// The fixed data of the first-run flow: the option tables of its screens and
// the desktop ids it treats specially. Built once, shared by every instance.
namespace onboardingtables {

// Pain points: id, title, imageName.
const QVariantList& painOptions();
// Where the user heard of us: id, title, badge (a neutral letter badge: we
// draw no other company's logo) and hue of the badge.
const QVariantList& heardOptions();
// House stages: index, dayLabel, caption, image.
const QVariantList& houseStages();
const QStringList& whySuggestions();
// The explainer's three rows: image, title, detail.
const QVariantList& explainerRows();

// Desktop ids listed first on the first-apps screen, in this order: the
// browsers and chat, game and music apps that eat the most hours.
const QStringList& featuredAppIds();
// Browsers the explainer may show when the user picked nothing.
const QStringList& exampleBrowserIds();
// Installed web apps (browser shortcuts to one site) list right after the
// featured apps.
bool isWebAppId(const QString& id);

} // namespace onboardingtables
