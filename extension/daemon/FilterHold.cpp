/*
 * Reads and writes a hold as request words, decides whether a change must be refused, and combines
 * a running hold with the next one. A refusal is a non-empty sentence, and an empty string lets
 * the change through. The current time is passed in by the caller, so expiry is judged afresh on
 * every call and no state changes when a hold runs out. Merging builds a new hold and leaves both
 * inputs untouched.
 */
#include "FilterHold.h"

#include "DomainListParser.h"
#include "FilterConfiguration.h"

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <unordered_set>

namespace qvfilter {

namespace {

    // A moment of the hold: never before 1970.
    std::optional<double> parseMoment(std::string_view text)
    {
        const auto t = parseSeconds(text);
        return t && *t >= 0 ? t : std::nullopt;
    }

    std::string dateText(double t)
    {
        const std::time_t seconds = static_cast<std::time_t>(t);
        std::tm utc {};
        ::gmtime_r(&seconds, &utc);
        char text[64];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &utc);
        return text;
    }

} // namespace

// strtod needs a terminated string, hence the copy. It consumes nothing from an empty text and
// leaves end on the terminator, so emptiness is tested separately; "12x" fails because end stops
// at the x. Negative values pass here and are refused by parseMoment.
std::optional<double> parseSeconds(std::string_view text)
{
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(copy.c_str(), &end);
    if (copy.empty() || *end != '\0' || errno != 0 || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// from_chars takes no sign or leading space and reports overflow through ec. Comparing end with
// the text's end refuses trailing characters, as in "12 ".
std::optional<size_t> parseByteCount(std::string_view text)
{
    size_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return v;
}

// Seventeen significant digits bring a double back unchanged through parseSeconds, so a moment
// sent out and read again still compares equal.
std::string formatSeconds(double seconds)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", seconds);
    return text;
}

bool FilterHold::parseWord(std::string_view word, FilterHold& hold, size_t* heldLength)
{
    const size_t eq = word.find('=');
    if (eq == std::string_view::npos)
        return false;
    const std::string_view key = word.substr(0, eq);
    const std::string_view value = word.substr(eq + 1);
    if (key == "strict") {
        const auto t = parseMoment(value);
        if (!t)
            return false;
        hold.strictUntil = *t;
        return true;
    }
    if (key == "list") {
        const auto t = parseMoment(value);
        if (!t)
            return false;
        hold.listUntil = *t;
        return true;
    }
    // adult is set before its value is checked, so a false return can leave the hold changed. "on"
    // does not clear an unlock moment that is already there.
    if (key == "adult") {
        hold.adult = true;
        if (value == "on")
            return true;
        hold.adultUnlocksAt = parseMoment(value);
        return hold.adultUnlocksAt.has_value();
    }
    if (key == "held") {
        const auto length = parseByteCount(value);
        if (length)
            *heldLength = *length;
        return length.has_value();
    }
    return false;
}

std::string FilterHold::words() const
{
    std::string out;
    if (strictUntil > 0)
        out += " strict=" + formatSeconds(strictUntil);
    if (listUntil > 0)
        out += " list=" + formatSeconds(listUntil);
    if (adult)
        out += " adult=" + (adultUnlocksAt ? formatSeconds(*adultUnlocksAt) : std::string("on"));
    // Each word brings its own leading space, so " strict=100 adult=on" loses its first character.
    // The empty case is kept apart because substr(1) would throw on it.
    return out.empty() ? out : out.substr(1);
}

void FilterHold::setHeldNames(std::string_view text) { heldNames = parseDomainList(text); }

std::string FilterHold::heldNamesText() const
{
    std::string text;
    for (const std::string& name : heldNames)
        text += name + "\n";
    return text;
}

std::string FilterHold::refuseRemove(double now) const
{
    if (strictActive(now))
        return "strict mode keeps the filter on until " + dateText(strictUntil);
    if (listActive(now))
        return "blocking keeps the filter on until " + dateText(listEnd());
    if (adultActive(now))
        return "adult-site protection keeps the filter on";
    return {};
}

std::string FilterHold::refuseSave(double now, bool enabled, std::string_view domains, bool dropsListed) const
{
    // Switching the filter off is judged as a removal, whatever the domain text says.
    if (!enabled)
        return refuseRemove(now);
    if (dropsListed && listActive(now))
        return "no blocked website can be removed until " + dateText(listEnd());
    if (!adultActive(now) || heldNames.empty())
        return {};
    // The text may list a million names and is read on every save: its
    // names are looked for among the held ones, never kept. Most names are
    // ruled out by their length alone.
    std::unordered_set<std::string_view> missing(heldNames.begin(), heldNames.end());
    // Lengths of 255 and more share the last bit. With held names of 9 and 300 characters, a
    // listed name of 12 is skipped and one of 260 is looked up; sharing costs a lookup but never
    // misses a held name.
    std::bitset<256> heldLengths;
    for (const std::string& name : heldNames)
        heldLengths.set(std::min<size_t>(name.size(), heldLengths.size() - 1));
    forEachListedDomain(domains, [&](std::string_view name) {
        if (heldLengths[std::min<size_t>(name.size(), heldLengths.size() - 1)])
            missing.erase(name);
    });
    // Walking the sorted names instead of the set makes the refusal name the first missing one in
    // order.
    for (const std::string& name : heldNames) {
        if (missing.count(name))
            return "adult-site protection keeps " + name + " blocked";
    }
    return {};
}

FilterHold FilterHold::merged(const FilterHold& next, double now) const
{
    FilterHold out = next;
    if (strictActive(now))
        out.strictUntil = std::max(strictUntil, next.strictUntil);
    // Tests listUntil alone: a running strict mode is carried over by strictUntil and must not
    // prolong the list's own hold.
    if (listUntil > now)
        out.listUntil = std::max(listUntil, next.listUntil);
    if (!adultActive(now))
        return out;
    out.adult = true;
    // A turn-off announced now completes a whole cooldown later at the
    // earliest; one announced before is never brought forward.
    const double earliest = adultUnlocksAt ? *adultUnlocksAt : now + kShortestNoticeSeconds;
    // With now at 1000 and no turn-off announced, switching off gives 1000 + 85800 = 86800, and
    // repeating it at 2000 keeps 86800. If next stays on without a moment, an announced turn-off
    // is cancelled.
    if (!next.adult)
        out.adultUnlocksAt = earliest;
    else if (next.adultUnlocksAt)
        out.adultUnlocksAt = std::max(*next.adultUnlocksAt, earliest);
    // set_union relies on both lists being sorted. Names new in next join the held ones, and a
    // shared name appears once.
    std::vector<std::string> names;
    std::set_union(
        heldNames.begin(), heldNames.end(), next.heldNames.begin(), next.heldNames.end(), std::back_inserter(names));
    out.heldNames = std::move(names);
    return out;
}

} // namespace qvfilter
