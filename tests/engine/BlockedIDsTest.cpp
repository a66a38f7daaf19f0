/*
 * Checks that a set of blocked ids gives the same answers whether it is worked out from its parts
 * or read from the flat set built out of them. A table of parts and expected ids is run through
 * contains, isEmpty, set and size, first on fresh objects and then on one whose flat set exists. A
 * second test covers copies, equality and conversion to a plain set.
 */
#include "engine/BlockedIDs.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

MacQuickBlockSession session(QSet<QString> apps, QSet<QString> domains = {})
{
    return MacQuickBlockSession { QUuid::createUuid(), QDateTime(), apps, {}, domains };
}

// An answer is asked one id, or whether it is empty, from its parts before
// its flat set exists: each such answer must be the flat set's.
TEST(BlockedIDsTest, QuestionsAnsweredFromThePartsAgreeWithTheFlatSet)
{
    using Parts = BlockedIDs::Parts;
    // These ids must drop out wherever they appear: own, a, files, b, own and c spread over the
    // parts leave a, b and c.
    const QSet<QString> excluded { "own", "files" };
    struct Case {
        const char* name;
        Parts parts;
        QSet<QString> expected;
    };
    const QList<Case> cases {
        { "nothing", Parts {}, {} },
        { "only never-blocked ids", Parts { { "own" }, excluded, { session({ "files" }) }, { true }, nullptr, {} },
            {} },
        { "never-blocked ids in every part",
            Parts { { "own", "a" }, excluded, { session({ "files", "b" }) }, { true },
                &MacQuickBlockSession::appBundleIDs, { { { "own", "c" } } } },
            { "a", "b", "c" } },
        { "a quick block that is off adds nothing",
            Parts { { "a" }, excluded, { session({ "b" }), session({ "c" }) }, { false, true },
                &MacQuickBlockSession::appBundleIDs, {} },
            { "a", "c" } },
        { "the quick blocks' other field",
            Parts { {}, {}, { session({ "app" }, { "site.example" }) }, { true }, &MacQuickBlockSession::customDomains,
                {} },
            { "site.example" } },
        { "overlapping layers over an empty base",
            Parts { {}, excluded, {}, {}, nullptr, { { { "a", "b" }, { "b", "c" } }, { {}, { "c", "files" } } } },
            { "a", "b", "c" } },
        { "layers inside the base", Parts { { "a", "b" }, excluded, {}, {}, nullptr, { { { "a" }, { "b" } } } },
            { "a", "b" } },
    };
    // Includes ids that must be absent: other is in no case, and app must not show up when the
    // quick blocks are read for their domains.
    const QStringList asked { "a", "b", "c", "own", "files", "app", "site.example", "other" };
    for (const Case& c : cases) {
        // A new object for each question, so no earlier set() call can have built the flat set.
        for (const QString& id : asked)
            EXPECT_EQ(BlockedIDs(c.parts).contains(id), c.expected.contains(id)) << c.name << " " << id.toStdString();
        EXPECT_EQ(BlockedIDs(c.parts).isEmpty(), c.expected.isEmpty()) << c.name;
        // One object is kept here, and set() comes first, so the questions after it are asked with
        // the flat set in place.
        const BlockedIDs answer(c.parts);
        EXPECT_EQ(answer.set(), c.expected) << c.name;
        EXPECT_EQ(answer.size(), c.expected.size()) << c.name;
        for (const QString& id : asked)
            EXPECT_EQ(answer.contains(id), c.expected.contains(id)) << c.name << " " << id.toStdString();
        EXPECT_EQ(answer.isEmpty(), c.expected.isEmpty()) << c.name;
    }
}

TEST(BlockedIDsTest, CopiesShareOneFlatSetAndEqualAnswersCompareEqual)
{
    const BlockedIDs answer(BlockedIDs::Parts { { "a" }, {}, {}, {}, nullptr, { { { "b" } } } });
    const BlockedIDs copy = answer;
    // Compares addresses, not contents: the copy was taken before set() was first called, yet both
    // must hand out the same object.
    EXPECT_EQ(&copy.set(), &answer.set());
    const BlockedIDs same(BlockedIDs::Parts { { "a", "b" }, {}, {}, {}, nullptr, {} });
    // Equality goes by the resulting ids: a in the base plus b in a layer equals both in the base.
    EXPECT_EQ(answer, same);
    EXPECT_NE(answer, BlockedIDs());
    // Read as a set, as the app blocker and the content filter take it.
    const QSet<QString> asSet = answer;
    EXPECT_EQ(asSet, (QSet<QString> { "a", "b" }));
}

} // namespace
