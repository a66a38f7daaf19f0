// What the application says must stay blocked for now, handed over with each
// SAVE: strict mode's end, the moment before which the application itself
// would not let the list lose a name (a running block's end), and, while
// adult-site protection is on, its names and the moment a requested turn-off
// may complete. While it runs, nobody without an administrator's word
// switches the filter off, drops a listed name or a held one. A later SAVE
// never loosens a running hold (strict mode and the list's hold are not
// shortened, a turn-off completes no sooner than announced and at least a
// cooldown after the announcement), so any process of the user's can do no
// more than the user's app could.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvfilter {

struct FilterHold {
    // The shortest turn-off notice the daemon accepts for held names: the
    // application's shortest protection cooldown (a day), less ten minutes
    // for the announcement's way here, so the application's own turn-off is
    // not refused for arriving a little after its request.
    static constexpr double kShortestNoticeSeconds = 86400.0 - 600.0;

    double strictUntil = 0; // seconds since 1970; 0 when strict mode is off
    double listUntil = 0; // the list loses no name before then; 0 when not held
    bool adult = false;
    std::optional<double> adultUnlocksAt; // a requested turn-off completes then
    std::vector<std::string> heldNames; // lower-case, sorted

    bool operator==(const FilterHold&) const = default;

    bool strictActive(double now) const { return strictUntil > now; }
    bool adultActive(double now) const { return adult && (!adultUnlocksAt || *adultUnlocksAt > now); }
    // Strict mode holds the list too: the application refuses to drop a
    // website while it runs.
    double listEnd() const { return strictUntil > listUntil ? strictUntil : listUntil; }
    bool listActive(double now) const { return listEnd() > now; }
    bool active(double now) const { return listActive(now) || adultActive(now); }

    // The request's words ("strict=…", "list=…", "adult=on|<time>") and the length of
    // the held names text that follows the domain text; false on a word that
    // is not one of them or a malformed value.
    static bool parseWord(std::string_view word, FilterHold& hold, size_t* heldLength);
    // The words as the request and the reply carry them (empty when none).
    std::string words() const;
    void setHeldNames(std::string_view text);
    std::string heldNamesText() const;

    // Why this hold forbids a change, empty when it does not.
    std::string refuseRemove(double now) const;
    // `dropsListed`: the domain text lacks a name of the list in use.
    std::string refuseSave(double now, bool enabled, std::string_view domains, bool dropsListed) const;
    // The hold to keep when `next` is handed over at `now`: `next`, but no
    // looser than this one while this one runs.
    FilterHold merged(const FilterHold& next, double now) const;
};

} // namespace qvfilter
