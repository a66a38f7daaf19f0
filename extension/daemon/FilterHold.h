// What the application says must stay blocked for now, handed over with each
// SAVE: strict mode's end and, while adult-site protection is on, its names
// and the moment a requested turn-off may complete. While it runs, nobody
// without an administrator's word switches the filter off or drops a held
// name. A later SAVE never loosens a running hold (strict mode is not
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
    bool adult = false;
    std::optional<double> adultUnlocksAt; // a requested turn-off completes then
    std::vector<std::string> heldNames; // lower-case, sorted

    bool operator==(const FilterHold&) const = default;

    bool strictActive(double now) const { return strictUntil > now; }
    bool adultActive(double now) const { return adult && (!adultUnlocksAt || *adultUnlocksAt > now); }
    bool active(double now) const { return strictActive(now) || adultActive(now); }

    // The request's words ("strict=…", "adult=on|<time>") and the length of
    // the held names text that follows the domain text; false on a word that
    // is not one of them or a malformed value.
    static bool parseWord(std::string_view word, FilterHold& hold, size_t* heldLength);
    // The words as the request and the reply carry them (empty when none).
    std::string words() const;
    void setHeldNames(std::string_view text);
    std::string heldNamesText() const;

    // Why this hold forbids a change, empty when it does not.
    std::string refuseRemove(double now) const;
    std::string refuseSave(double now, bool enabled, std::string_view domains) const;
    // The hold to keep when `next` is handed over at `now`: `next`, but no
    // looser than this one while this one runs.
    FilterHold merged(const FilterHold& next, double now) const;
};

} // namespace qvfilter
