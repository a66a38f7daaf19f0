/*
 * Checks the rules of a filter hold as plain calculations, with no daemon, socket or clock
 * involved. A hold is built from chosen end times and names, then asked whether a save or a
 * removal would be refused, merged with the hold of a later save, or read from and written to
 * request words. Refusals are returned as text, and an empty string means the request may go
 * ahead. The current time is passed into these checks, so running, due and ended holds are
 * compared without waiting.
 */
#include "FilterHold.h"

#include <gtest/gtest.h>

using namespace qvfilter;

namespace {

// A fixed moment for "now"; whole-second offsets from it are exact in a double, so the end times
// below can be compared with EXPECT_EQ.
constexpr double kNow = 1800000000.0;
// Taken from the class's own constant, so the expected unlock moments follow if the shortest
// notice changes.
constexpr double kDay = FilterHold::kShortestNoticeSeconds;

// Builds a hold with each part given directly, without going through merged(), so a test can start
// from states such as a turn-off already pending. A time of 0 stands for no such hold.
FilterHold hold(double strictUntil, bool adult, std::optional<double> unlocksAt = std::nullopt,
    std::string_view held = "adult.example\n", double listUntil = 0)
{
    FilterHold h;
    h.strictUntil = strictUntil;
    h.listUntil = listUntil;
    h.adult = adult;
    h.adultUnlocksAt = unlocksAt;
    // The held text counts only with the adult hold; hold(kNow + 60, false) therefore has no held
    // names despite the default argument.
    if (adult)
        h.setHeldNames(held);
    return h;
}

} // namespace

// Table of single requests against single holds. The end moment itself is already free: a list
// hold until kNow and an adult turn-off due at kNow both let the request pass at kNow.
TEST(FilterHoldTest, RefusesTurningOffAndDroppingHeldNamesOnlyWhileItRuns)
{
    const FilterHold listHeld = hold(0, false, std::nullopt, "", kNow + 60);
    struct Case {
        const char* what;
        FilterHold hold;
        bool enabled;
        const char* domains;
        // The caller reports whether listed names are dropped, since refuseSave() receives only
        // the new list. Strict and list holds refuse on this flag; the adult hold ignores it and
        // looks for its held names in the domains.
        bool dropsListed;
        bool refused;
    } cases[] = {
        { "no hold", {}, false, "", true, false },
        { "strict mode ahead, switched off", hold(kNow + 60, false), false, "a.example\n", false, true },
        { "strict mode ahead, listed names dropped", hold(kNow + 60, false), true, "", true, true },
        { "strict mode ahead, names added", hold(kNow + 60, false), true, "a.example\n", false, false },
        { "strict mode over", hold(kNow - 1, false), false, "", true, false },
        { "list held, switched off", listHeld, false, "a.example\n", false, true },
        { "list held, listed names dropped", listHeld, true, "", true, true },
        { "list held, names added", listHeld, true, "a.example\nb.example\n", false, false },
        { "list hold over", hold(0, false, std::nullopt, "", kNow), true, "", true, false },
        { "adult on, switched off", hold(0, true), false, "adult.example\n", false, true },
        { "adult on, held name dropped", hold(0, true), true, "other.example\n", false, true },
        { "adult on, held name kept in any form", hold(0, true), true, "  ADULT.example\r\nx.example", false, false },
        { "adult on, a name not held dropped", hold(0, true), true, "adult.example\n", true, false },
        { "adult turn-off pending", hold(0, true, kNow + 60), true, "x.example\n", false, true },
        { "adult turn-off due", hold(0, true, kNow), false, "", true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(!c.hold.refuseSave(kNow, c.enabled, c.domains, c.dropsListed).empty(), c.refused);
        // Removing is compared only with the rows that switch off. A row that keeps the filter on
        // may be accepted, as when names are added, while a removal under the same hold would be
        // refused.
        if (!c.enabled) {
            EXPECT_EQ(!c.hold.refuseRemove(kNow).empty(), c.refused);
        }
    }
}

TEST(FilterHoldTest, EveryHeldNameMustBeListedAsItselfAmongOtherNames)
{
    // 309 characters in all. Dropping just the first one, as a case below does, leaves a name that
    // must not count as the held one.
    const std::string longName = std::string(200, 'l') + "." + std::string(100, 'm') + ".example";
    const FilterHold held = hold(0, true, std::nullopt, "a.example\nbb.example\nccc.example\n" + longName + "\n");
    struct Case {
        const char* what;
        std::string domains;
        std::string missing; // the held name the refusal names; empty when saved
    } cases[] = {
        { "all listed among others, in any order and form",
            "x.example\nCCC.Example\n" + longName + "\nbb.example\nzz.example\na.example\n", "" },
        { "one only as a subdomain, a longer name or a comment",
            "a.example\nsub.bb.example\nbb.example.org\n# bb.example\nccc.example\n" + longName + "\n", "bb.example" },
        { "the long one only in part", "a.example\nbb.example\nccc.example\n" + longName.substr(1) + "\n", longName },
        { "two missing: the first in order is named", "bb.example\n" + longName + "\n", "a.example" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The filter stays on and no listed name is reported dropped, so only a missing held name
        // can cause a refusal here.
        const std::string refusal = held.refuseSave(kNow, true, c.domains, false);
        EXPECT_EQ(refusal.empty(), c.missing.empty()) << refusal;
        if (!c.missing.empty()) {
            // The words on both sides pin the whole name, so a refusal naming sub.bb.example would
            // not pass for bb.example.
            EXPECT_NE(refusal.find("keeps " + c.missing + " blocked"), std::string::npos) << refusal;
        }
    }
}

// The hold already in force is the object and the one arriving with the save is the argument;
// merged() returns what applies afterwards.
TEST(FilterHoldTest, ALaterSaveNeverLoosensARunningHold)
{
    // Strict mode is never shortened, only moved later.
    EXPECT_EQ(hold(kNow + 100, false).merged({}, kNow).strictUntil, kNow + 100);
    EXPECT_EQ(hold(kNow + 100, false).merged(hold(kNow + 200, false), kNow).strictUntil, kNow + 200);
    // A turn-off announced now completes a whole cooldown later at the earliest.
    EXPECT_EQ(hold(0, true).merged(hold(0, true, kNow + 5), kNow).adultUnlocksAt, kNow + kDay);
    // Two notice periods ahead is later than the minimum, so the requested moment is kept as it
    // is.
    EXPECT_EQ(hold(0, true).merged(hold(0, true, kNow + 2 * kDay), kNow).adultUnlocksAt, kNow + 2 * kDay);
    // One announced before is never brought forward; a SAVE that says
    // protection is off only announces it; one that says it is on cancels it.
    EXPECT_EQ(hold(0, true, kNow + 50).merged(hold(0, true, kNow + 10), kNow).adultUnlocksAt, kNow + 50);
    const FilterHold off = hold(0, true).merged({}, kNow);
    EXPECT_TRUE(off.adult);
    EXPECT_EQ(off.adultUnlocksAt, kNow + kDay);
    EXPECT_EQ(off.heldNames, std::vector<std::string> { "adult.example" });
    EXPECT_EQ(hold(0, true, kNow + 50).merged(hold(0, true), kNow).adultUnlocksAt, std::nullopt);
    // Held names are only added to.
    EXPECT_EQ(hold(0, true).merged(hold(0, true, std::nullopt, "b.example\n"), kNow).heldNames,
        (std::vector<std::string> { "adult.example", "b.example" }));
    // The list's hold is lengthened, never shortened, and strict mode holds the list too.
    const FilterHold listHeld = hold(0, false, std::nullopt, "", kNow + 100);
    EXPECT_EQ(listHeld.merged({}, kNow).listUntil, kNow + 100);
    EXPECT_EQ(listHeld.merged(hold(0, false, std::nullopt, "", kNow + 5), kNow).listUntil, kNow + 100);
    EXPECT_EQ(listHeld.merged(hold(0, false, std::nullopt, "", kNow + 500), kNow).listUntil, kNow + 500);
    // An ended list hold is cleared to 0 instead of keeping its past end time.
    EXPECT_EQ(hold(0, false, std::nullopt, "", kNow - 1).merged({}, kNow).listUntil, 0);
    // The later of the two ends counts: strict mode at +300 outlasts the list hold at +100.
    EXPECT_EQ(hold(kNow + 300, false, std::nullopt, "", kNow + 100).listEnd(), kNow + 300);
    EXPECT_TRUE(hold(kNow + 300, false).listActive(kNow));
    // An ended hold is replaced by whatever comes.
    EXPECT_EQ(hold(kNow - 1, true, kNow - 1).merged({}, kNow), FilterHold {});
}

TEST(FilterHoldTest, RequestWordsReadBackAsWritten)
{
    // One hold collects all the words, each parseWord() call filling in its own part.
    FilterHold read;
    size_t held = 0;
    for (const char* word : { "strict=1800000000.5", "list=1800003600.25", "adult=1800086400", "held=14" })
        EXPECT_TRUE(FilterHold::parseWord(word, read, &held)) << word;
    // The held number goes to the separate output and not into the hold, which is why words()
    // below gives back only three of the four words.
    EXPECT_EQ(held, 14u);
    EXPECT_EQ(read.words(), "strict=1800000000.5 list=1800003600.25 adult=1800086400");
    for (const char* word :
        { "strict=", "strict=-1", "strict=nan", "list=", "list=-5", "adult=off", "held=x", "hold=1", "adult" }) {
        FilterHold bad;
        EXPECT_FALSE(FilterHold::parseWord(word, bad, &held)) << word;
    }
    // With "on" the protection has no unlock moment, while a number after "adult=" means it is on
    // with a turn-off pending.
    FilterHold on;
    FilterHold::parseWord("adult=on", on, &held);
    EXPECT_EQ(on.words(), "adult=on");
}
