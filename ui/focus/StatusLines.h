#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The one-line states under "App blocking" and "Adult sites": pure answers
// of the shared managers' state at a given moment.
namespace statuslines {

struct StatusLine {
    QString text;
    bool emphasised = false;
    bool warning = false; // every warning is also emphasised
    bool operator==(const StatusLine&) const = default;
};

// The cooldown labels as the cards show them ("15 minutes" → "15 min").
QString shortCooldownLabel(const QString& label);

StatusLine appBlockingLine(const QDateTime& at);

// What the adult-sites line is made of, read from the content protection
// and the website filter.
struct AdultSitesState {
    bool protectionOn = false;
    std::optional<QDateTime> disableUnlocksAt;
    bool canCompleteDisable = false;
    bool filterActive = false;
    bool filterResolved = false;
    std::optional<QString> healthTitle;
    // A build folder's run whose filter warning card stays hidden.
    bool developmentRun = false;
    QString protectionCooldownLabel;

    static AdultSitesState current();
};

StatusLine adultSitesLine(const AdultSitesState& state, const QDateTime& at);

} // namespace statuslines
