/*
 * Pins down how a filter configuration is stored: the exact bytes of the file, what is refused as
 * damaged, and how the store recovers. The first tests compare encode() and decode() with literal
 * text; the next ones drive save, load and remove in temporary folders and look at the files left
 * behind. The last one writes encoded and deliberately broken files and requires the piecewise
 * snapshot to agree with decode() on each, so decode() serves there as the reference.
 */
#include "FilterConfigurationStore.h"

#include "TempDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

using namespace qvfilter;

namespace {

// The contents of every damaged copy kept aside in `folder`.
std::vector<std::string> keptAside(const std::string& folder)
{
    // Directory order is unspecified, so callers with several copies compare the count or sort
    // first.
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // Matches the marker anywhere in the name, so copies of both the current and the previous
        // file are found.
        if (entry.path().filename().string().find(".corrupt-") == std::string::npos)
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        // An empty file inserts nothing and sets the stream's fail bit, but str() still gives the
        // empty string that belongs in the result.
        text << in.rdbuf();
        kept.push_back(text.str());
    }
    return kept;
}

} // namespace

TEST(FilterConfiguration, StoredFormIsExact)
{
    // Each name is 9 characters and a line break, so two of them make domainsLength=20. The times
    // have fractions a double holds exactly, which lets the printed digits be compared literally.
    const FilterConfiguration config { true, "a.example\nb.example\n", 1734300000.5, {} };
    EXPECT_EQ(FilterConfigurationStore::encode(config),
        "quorvanel-content-filter-configuration 1\nenabled=1\nupdatedAt=1734300000.5\n"
        "domainsLength=20\n\na.example\nb.example\n");
}

TEST(FilterConfiguration, StoredHoldIsExactAndReadsBack)
{
    FilterConfiguration config { true, "a.example\n", 5.0, {} };
    config.hold.strictUntil = 1800000000.5;
    config.hold.listUntil = 1800003600.25;
    config.hold.adult = true;
    config.hold.adultUnlocksAt = 1800086400;
    // Given out of order on purpose: the stored form below has them sorted. They follow the 10
    // bytes of domains directly, and only the two lengths tell where one text ends and the other
    // begins.
    config.hold.setHeldNames("b.example\na.example\n");
    const std::string stored = FilterConfigurationStore::encode(config);
    EXPECT_EQ(stored,
        "quorvanel-content-filter-configuration 1\nenabled=1\nupdatedAt=5\ndomainsLength=10\n"
        "strict=1800000000.5\nlist=1800003600.25\nadult=1800086400\nheldLength=20\n\na.example\na.example\n"
        "b.example\n");
    // Equality also covers the held names, so the order set in memory must be the order read back.
    EXPECT_EQ(FilterConfigurationStore::decode(stored), config);
    // A configuration saved before the list had a hold of its own reads as one without it.
    const auto older = FilterConfigurationStore::decode("quorvanel-content-filter-configuration 1\nenabled=1\n"
                                                        "updatedAt=5\ndomainsLength=10\nstrict=1800000000.5\n\n"
                                                        "a.example\n");
    ASSERT_TRUE(older);
    EXPECT_EQ(older->hold.listUntil, 0);
    // The list has no hold of its own here (listUntil is 0), and the moment asked about is half a
    // second before strictUntil.
    EXPECT_TRUE(older->hold.listActive(1800000000.0)) << "strict mode holds the list";
}

TEST(FilterConfiguration, SaveLoadRemoveRoundTrip)
{
    testsupport::TempDirectory dir;
    // Nothing in the test creates this subfolder, so save() has to.
    FilterConfigurationStore store(dir.path() + "/state");
    EXPECT_FALSE(store.load());
    // The blank line and the carriage return must survive: the text is taken by its length, and a
    // blank line inside it must not pass for the one that ends the header.
    const FilterConfiguration config { true, "x.example\n\nDomains with \r\n breaks\n", 1.25, {} };
    ASSERT_TRUE(store.save(config));
    EXPECT_EQ(store.load(), config);
    struct stat st { };
    ASSERT_EQ(::stat(store.path().c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(store.save(FilterConfiguration { false, "", 2.0, {} }));
    EXPECT_EQ(store.load(), (FilterConfiguration { false, "", 2.0, {} }));
    EXPECT_TRUE(store.remove());
    // Two saves came before, so this also fails if remove() leaves the previous configuration for
    // load() to fall back on.
    EXPECT_FALSE(store.load());
    // Removing when nothing is stored counts as success.
    EXPECT_TRUE(store.remove());
}

TEST(FilterConfiguration, CorruptFileIsKeptAside)
{
    const std::string valid = FilterConfigurationStore::encode({ true, "a.example\n", 3.0, {} });
    // The later texts have a well-formed header with one bad value, or a body that does not fit
    // it: an enabled that is neither 0 nor 1, a time that is no finite number, a byte that is not
    // UTF-8 although the length is right, words in place of hold times, and 9 held bytes announced
    // where 1 follows.
    const std::string corrupt[] = {
        "",
        "something else\n",
        valid.substr(0, valid.size() - 1), // body shorter than its length
        valid + "x", // longer
        "quorvanel-content-filter-configuration 1\nenabled=2\nupdatedAt=1\ndomainsLength=0\n\n",
        "quorvanel-content-filter-configuration 1\nenabled=1\nupdatedAt=nan\ndomainsLength=0\n\n",
        "quorvanel-content-filter-configuration 1\nenabled=1\nupdatedAt=1\ndomainsLength=1\n\n\xFF",
        "quorvanel-content-filter-configuration 1\nenabled=1\nupdatedAt=1\ndomainsLength=0\nadult=soon\n\n",
        "quorvanel-content-filter-configuration 1\nenabled=1\nupdatedAt=1\ndomainsLength=0\nlist=later\n\n",
        "quorvanel-content-filter-configuration 1\nenabled=1\nupdatedAt=1\ndomainsLength=0\nheldLength=9\n\nx",
    };
    for (const auto& text : corrupt) {
        // A new folder for each text, so the count of one below is this text's own copy and no
        // previous configuration can step in.
        testsupport::TempDirectory dir;
        FilterConfigurationStore store(dir.path());
        dir.write("configuration", text);
        EXPECT_FALSE(store.load()) << text;
        const std::vector<std::string> kept = keptAside(dir.path());
        ASSERT_EQ(kept.size(), 1u) << text;
        EXPECT_EQ(kept[0], text);
        // The damaged file is moved away, not copied, so the next load finds nothing in its place.
        EXPECT_FALSE(std::filesystem::exists(store.path()));
    }
}

TEST(FilterConfiguration, DamagedConfigurationGivesWayToThePreviousOneAndEveryDamagedCopyIsKept)
{
    testsupport::TempDirectory dir;
    FilterConfigurationStore store(dir.path());
    const FilterConfiguration first { true, "first.example\n", 1.0, {} };
    const FilterConfiguration second { true, "second.example\n", 2.0, {} };
    ASSERT_TRUE(store.save(first));
    // The second save turns the first configuration into the previous one, which the loads below
    // fall back on.
    ASSERT_TRUE(store.save(second));
    EXPECT_EQ(store.load(), second);

    // Truncated, then emptied: each time the previous good one comes back
    // and is in place again, and no damaged copy replaces another.
    const std::string truncated = FilterConfigurationStore::encode(second).substr(0, 30);
    // Thirty bytes end inside the first line, which is 40 characters long, so not even the
    // format's name is whole.
    dir.write("configuration", truncated);
    EXPECT_EQ(store.load(), first);
    // With no new damage in between, this load reads the file the one before put back.
    EXPECT_EQ(store.load(), first);
    dir.write("configuration", "");
    // Falls back a second time, so the earlier recovery must not have used up the previous copy.
    EXPECT_EQ(store.load(), first);
    std::vector<std::string> kept = keptAside(dir.path());
    // Sorting puts the empty text first, whatever order the folder gave.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string> { "", truncated }));

    // Both damaged: nothing to come up with, and both are kept.
    dir.write("configuration", "x");
    dir.write("configuration.previous", "y");
    EXPECT_FALSE(store.load());
    // Two copies from the damage above and two from this load.
    EXPECT_EQ(keptAside(dir.path()).size(), 4u);

    // REMOVE leaves no earlier configuration to come back.
    ASSERT_TRUE(store.save(first));
    // Saved twice so that there is a previous file for remove() to delete.
    ASSERT_TRUE(store.save(second));
    ASSERT_TRUE(store.remove());
    EXPECT_FALSE(std::filesystem::exists(store.previousPath()));
}

// A LOAD checks the file a piece at a time and sends the text from it: the
// file must be judged as reading it whole judges it, also where a
// character or the held names straddle a piece's end, and the text sent
// must be the text saved.
TEST(FilterConfiguration, SnapshotJudgesAndSendsTheFileAsReadingItWholeDoes)
{
    const std::string wide = "\xF0\x9F\x98\x80"; // one character of four bytes
    // The text is checked in pieces counted from its start: this one has
    // the wide character begin `cut` bytes before the first piece ends.
    auto straddling = [&](size_t cut) {
        // With a cut of 1, one byte of the character ends the first piece and three begin the
        // next; with 3 it is the reverse, and with 40 it lies whole in the first. The run of b's
        // carries the text on past the first piece.
        return std::string(ConfigurationSnapshot::kPieceBytes - cut, 'a') + wide + ".example\n"
            + std::string(ConfigurationSnapshot::kPieceBytes, 'b') + ".example\n";
    };
    FilterConfiguration held { true, "x.example\n", 9, {} };
    held.hold.adult = true;
    held.hold.setHeldNames("held.example\n");
    const std::string heldFile = FilterConfigurationStore::encode(held);
    std::string badHeld = heldFile;
    // Replaces the last held name's line break, so the lengths still fit and only a check of the
    // held names' bytes can refuse the file.
    badHeld.back() = '\xFF';
    std::string brokenChar = FilterConfigurationStore::encode({ true, straddling(2), 1, {} });
    // The cut of 2 makes the character's third byte the first of the second piece. A z there
    // cannot continue it, which shows only if the check carries its state across pieces.
    brokenChar[brokenChar.find(wide) + 2] = 'z';
    const std::pair<const char*, std::string> cases[] = {
        { "character cut by one byte", FilterConfigurationStore::encode({ true, straddling(1), 1, {} }) },
        { "character cut by three bytes", FilterConfigurationStore::encode({ false, straddling(3), 2, {} }) },
        { "character whole in a piece", FilterConfigurationStore::encode({ true, straddling(40), 3, {} }) },
        { "broken character at a piece's end", brokenChar },
        { "held names", heldFile },
        { "held names not UTF-8", badHeld },
        { "cut short", heldFile.substr(0, heldFile.size() - 1) },
        { "longer than said", heldFile + "\n" },
        { "empty text", FilterConfigurationStore::encode({ true, "", 4, {} }) },
        { "not a configuration", "domains\n" },
        { "empty file", "" },
    };
    testsupport::TempDirectory dir;
    for (const auto& [name, file] : cases) {
        SCOPED_TRACE(name);
        const std::string path = dir.file("configuration");
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before it is opened below.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << file;
        const auto whole = FilterConfigurationStore::decode(file);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const auto snapshot = FilterConfigurationStore::snapshotOpened(fd);
        // Both must accept or both refuse; a refused file has nothing further to compare.
        ASSERT_EQ(snapshot.has_value(), whole.has_value());
        if (!snapshot)
            continue;
        std::string sent;
        size_t pieces = 0;
        EXPECT_TRUE(snapshot->sendDomains([&](std::string_view piece) {
            sent += piece;
            ++pieces;
            // Returning false for an oversized piece makes sendDomains() fail the expectation.
            return piece.size() <= ConfigurationSnapshot::kPieceBytes;
        }));
        EXPECT_EQ(sent, whole->domains);
        EXPECT_EQ(snapshot->domainsLength(), whole->domains.size());
        EXPECT_EQ(snapshot->enabled(), whole->enabled);
        EXPECT_EQ(snapshot->updatedAt(), whole->updatedAt);
        EXPECT_EQ(snapshot->holdWords(), whole->hold.words());
        // Rounded down, so empty text may come in no piece at all.
        EXPECT_GE(pieces, sent.size() / ConfigurationSnapshot::kPieceBytes);
    }
}
