/*
 * Checks how timed blocks are encoded, started, extended, given more apps and ended. The codec
 * tests use MacQuickBlockSession alone; the command tests drive the shared engine under a settable
 * clock and compare its session list with what lies in the defaults. Two dates come from that
 * list: the reported end is the latest one, while the timer is armed for the earliest. Expiry is
 * reached either by calling expire(m_now) directly or through the real timer, which needs both a
 * running event loop and a clock moved by advance().
 */
#include "engine/MacQuickBlockSession.h"

#include "engine/DurationText.h"
#include "engine/MacBlocklistManager.h"
#include "engine/MacFocusSessionSettings.h"
#include "engine/MacProtectionEngine.h"
#include "engine/MacScheduleManager.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include "EngineFixture.h"
#include "EngineSamples.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSignalSpy>

#include <functional>

namespace {

using testsupport::waitUntil;

using E = MacProtectionEngine;

// An app the engine is expected to drop from every request here, as it does kFinder, so its id has
// to match what the engine excludes.
const BlocklistApp kSelf { "com.trevanholt.Quorvanel", "Quorvanel", "/apps/quorvanel.desktop" };

TEST(MacQuickBlockSessionCodecTest, RoundTripAndStoredForm)
{
    // The end carries a quarter of a second, which a codec that cuts to whole seconds would lose.
    MacQuickBlockSession s { QUuid::createUuid(), QDateTime::fromMSecsSinceEpoch(1'800'000'000'250),
        { "a.one", "a.two" }, { { "a.one", "One", "/one" } }, { "x.example" } };
    const auto back = MacQuickBlockSession::decodeList(MacQuickBlockSession::encodeList({ s }));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, QList<MacQuickBlockSession> { s });

    const QJsonObject o = s.toJson();
    // QJsonObject::keys() returns sorted names, so the expected list is alphabetical and also
    // shows that no further key is written.
    EXPECT_EQ(o.keys(), (QStringList { "appBundleIDs", "appsCache", "customDomains", "endDate", "id" }));
    // The end is stored as seconds from a base that lies 978,307,200 s after the Unix epoch, here
    // 821,692,800.25.
    EXPECT_DOUBLE_EQ(o.value("endDate").toDouble(), 1'800'000'000.25 - 978'307'200.0);
    // 36 characters means the id is written without braces; with them it would be 38.
    EXPECT_EQ(o.value("id").toString().size(), 36);
}

TEST(MacQuickBlockSessionCodecTest, OneBadSessionMakesTheWholeListUnreadable)
{
    const QJsonObject good = MacQuickBlockSession { QUuid::createUuid(), QDateTime::fromSecsSinceEpoch(1'800'000'000),
        {}, {}, { "x.example" } }.toJson();
    auto without = [&](const char* key) {
        QJsonObject o = good;
        o.remove(key);
        return o;
    };
    // Replaces the key if it is there and adds it otherwise, so the same helper makes both the
    // wrong values and the extra key below.
    auto with = [&](const char* key, QJsonValue v) {
        QJsonObject o = good;
        o.insert(key, v);
        return o;
    };
    // Each entry differs from the good one in a single key, so a failure points at that key. The
    // last two have the right outer type and a wrong element: a number among the ids, and an app
    // with nothing but an id.
    const QJsonObject broken[] = { without("id"), without("endDate"), without("appBundleIDs"), without("appsCache"),
        without("customDomains"), with("id", "not-a-uuid"), with("endDate", "tomorrow"),
        with("appBundleIDs", QJsonArray { 1 }), with("appsCache", QJsonArray { QJsonObject { { "id", "a" } } }) };
    for (const auto& bad : broken) {
        // The good session comes first, so a decoder that kept what it had read before the bad one
        // would be noticed.
        const QByteArray data = QJsonDocument(QJsonArray { good, bad }).toJson();
        EXPECT_FALSE(MacQuickBlockSession::decodeList(data)) << data.toStdString();
    }
    // An unknown key is no error: the session still loads.
    const auto extra = MacQuickBlockSession::decodeList(QJsonDocument(QJsonArray { with("note", "ignored") }).toJson());
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra->size(), 1);
}

class MacQuickBlockCommandsTest : public testsupport::EngineFixture {
protected:
    static QByteArray storedSessions() { return defaults().dataForKey(E::kQuickSessionsKey); }
};

TEST_F(MacQuickBlockCommandsTest, ExcludedAppsAloneAreNoChoice)
{
    // The result is an optional text: a message when the request is refused, nothing when it is
    // accepted. EXPECT_FALSE on such a call therefore means success. Excluded apps are taken out
    // before the choice is judged, which leaves nothing here.
    EXPECT_EQ(engine().startQuickBlock(30, { kFinder, kSelf }, {}), QStringLiteral("Choose an app first."));
    EXPECT_TRUE(engine().quickBlockSessions().isEmpty());
    EXPECT_FALSE(defaults().contains(E::kQuickSessionsKey));

    // One website is enough for a block, even when no app remains.
    EXPECT_FALSE(engine().startQuickBlock(30, { kFinder, kSelf }, { "a.example" }));
    ASSERT_EQ(engine().quickBlockSessions().size(), 1);
    const auto s = engine().quickBlockSessions().first();
    EXPECT_TRUE(s.appBundleIDs.isEmpty());
    EXPECT_TRUE(s.appsCache.isEmpty());
    EXPECT_EQ(s.customDomains, QSet<QString> { "a.example" });
    EXPECT_EQ(s.endDate, m_now.addSecs(1800));
    EXPECT_TRUE(engine().isQuickBlockActive());
    EXPECT_EQ(engine().quickBlockEndDate(), s.endDate);
    // With a single session the latest and the earliest end are the same date.
    EXPECT_EQ(engine().scheduledQuickEnd(), s.endDate);
    EXPECT_EQ(defaults().dateForKey(E::kQuickEndKey), s.endDate);
    EXPECT_EQ(MacQuickBlockSession::decodeList(storedSessions()), engine().quickBlockSessions());
}

TEST_F(MacQuickBlockCommandsTest, AnEqualRunningBlockIsExtendedOrTheRequestRefused)
{
    // The clock stands at noon, so 30 minutes end at 12:30 PM, the time the refusal below names.
    ASSERT_FALSE(engine().startQuickBlock(30, { kFirefox, kMaps }, { "a.example" }));
    const auto first = engine().quickBlockSessions().first();
    const QByteArray before = storedSessions();

    // Twenty minutes would end at 12:20, before the running block does. The apps are given in
    // another order to show that they compare as a set.
    const auto refusal = engine().startQuickBlock(20, { kMaps, kFirefox }, { "a.example" });
    EXPECT_EQ(refusal, QStringLiteral("These apps are already blocked until 12:30 PM. Pick a longer time to extend."));
    EXPECT_EQ(storedSessions(), before);
    EXPECT_EQ(engine().quickBlockSessions(), QList<MacQuickBlockSession> { first });

    ASSERT_FALSE(engine().startQuickBlock(60, { kMaps, kFirefox }, { "a.example" }));
    ASSERT_EQ(engine().quickBlockSessions().size(), 1);
    // The same id shows that the running session was moved to 1:00 PM, not replaced by a new one.
    EXPECT_EQ(engine().quickBlockSessions().first().id, first.id);
    EXPECT_EQ(engine().quickBlockSessions().first().endDate, m_now.addSecs(3600));

    // The same apps with other websites are another block.
    ASSERT_FALSE(engine().startQuickBlock(10, { kMaps, kFirefox }, { "b.example" }));
    EXPECT_EQ(engine().quickBlockSessions().size(), 2);
    // The 10-minute block ends first and so sets the timer, while the 60-minute one still sets the
    // reported end.
    EXPECT_EQ(engine().quickBlockEndDate(), m_now.addSecs(3600));
    EXPECT_EQ(engine().scheduledQuickEnd(), m_now.addSecs(600));
}

TEST_F(MacQuickBlockCommandsTest, StartingClearsEndedSessionsButARefusalDoesNot)
{
    ASSERT_FALSE(engine().startQuickBlock(5, { kFirefox }, {}));
    ASSERT_FALSE(engine().startQuickBlock(60, { kMaps }, {}));
    advance(10 * 60);
    // The ended block is still listed (nothing expired it yet).
    ASSERT_EQ(engine().quickBlockSessions().size(), 2);
    // Now it is 12:10, so 30 minutes reach 12:40 while the running block lasts until 1:00. The
    // refusal leaves the list alone, ended session included.
    EXPECT_TRUE(engine().startQuickBlock(30, { kMaps }, {}));
    EXPECT_EQ(engine().quickBlockSessions().size(), 2);

    ASSERT_FALSE(engine().startQuickBlock(0, { kFirefox }, { "a.example" }));
    // A zero-minute block ends as it starts; only the running one is left.
    ASSERT_EQ(engine().quickBlockSessions().size(), 1);
    EXPECT_EQ(engine().quickBlockSessions().first().appBundleIDs, QSet<QString> { kMaps.id });
}

TEST_F(MacQuickBlockCommandsTest, ExtendingOnlyMovesTheEndLater)
{
    ASSERT_FALSE(engine().startQuickBlock(30, { kFirefox }, {}));
    const QUuid id = engine().quickBlockSessions().first().id;
    const QByteArray before = storedSessions();

    // Fifteen minutes from now fall short of the 30 already set, so the session and its stored
    // bytes stay as they are.
    EXPECT_EQ(engine().extendQuickBlock(id, 15),
        QStringLiteral("Already blocked until ") + blockTimeText(m_now.addSecs(1800), m_now)
            + QStringLiteral(". Pick a longer time to extend."));
    EXPECT_EQ(storedSessions(), before);

    // The minutes count from now, not from the old end: 90 minutes give 5400 s, not 30 + 90.
    EXPECT_FALSE(engine().extendQuickBlock(id, 90));
    EXPECT_EQ(engine().quickBlockSessions().first().endDate, m_now.addSecs(5400));
    EXPECT_EQ(engine().quickBlockEndDate(), m_now.addSecs(5400));
    EXPECT_EQ(MacQuickBlockSession::decodeList(storedSessions()), engine().quickBlockSessions());

    // Unknown or ended sessions: no answer, no change.
    const QByteArray after = storedSessions();
    // An empty answer also stands for success, so only the stored bytes can show that nothing
    // happened.
    EXPECT_FALSE(engine().extendQuickBlock(QUuid::createUuid(), 500));
    // Lands exactly on the end, and a session whose end equals the current time already counts as
    // ended.
    advance(5400);
    EXPECT_FALSE(engine().extendQuickBlock(id, 500));
    EXPECT_EQ(storedSessions(), after);
}

TEST_F(MacQuickBlockCommandsTest, AddingAppsGrowsTheSessionOnlyWithNewApps)
{
    ASSERT_FALSE(engine().startQuickBlock(30, { kFirefox }, {}));
    const auto s = engine().quickBlockSessions().first();
    const QByteArray before = storedSessions();
    QSignalSpy changed(&engine(), &E::quickBlockSessionsChanged);

    // Once the excluded apps and the one already blocked are left out, nothing new remains, so
    // there is neither a signal nor a write. The next call fails to match a session instead.
    engine().addApps({ kFirefox, kFinder, kSelf }, s);
    engine().addApps({ kMaps }, MacQuickBlockSession { QUuid::createUuid(), {}, {}, {}, {} });
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(storedSessions(), before);

    engine().addApps({ kMaps, kFirefox }, s);
    const auto grown = engine().quickBlockSessions().first();
    EXPECT_EQ(grown.appBundleIDs, (QSet<QString> { kFirefox.id, kMaps.id }));
    // The app already there keeps its place and is not doubled, although the call names the new
    // one first.
    EXPECT_EQ(grown.appsCache, (QList<BlocklistApp> { kFirefox, kMaps }));
    EXPECT_EQ(grown.endDate, s.endDate);
    EXPECT_EQ(MacQuickBlockSession::decodeList(storedSessions()), engine().quickBlockSessions());
}

TEST_F(MacQuickBlockCommandsTest, OneTimerFollowsTheEarliestEnd)
{
    ASSERT_FALSE(engine().startQuickBlock(60, { kFirefox }, {}));
    ASSERT_FALSE(engine().startQuickBlock(120, { kMaps }, {}));
    EXPECT_EQ(engine().quickBlockEndDate(), m_now.addSecs(7200));
    EXPECT_EQ(engine().scheduledQuickEnd(), m_now.addSecs(3600));
    ASSERT_TRUE(engine().hasQuickBlockExpiryTask());
    // The id identifies the armed timer, so an unchanged id later shows that the refresh left it
    // running.
    const int timerId = engine().quickBlockExpiryTask().timerId();

    // Same earliest end: the armed timer is kept, not restarted.
    advance(30);
    engine().refreshQuickBlockState(m_now);
    EXPECT_EQ(engine().quickBlockExpiryTask().timerId(), timerId);

    // Together with the 30 s above this reaches exactly 3600 s, the first end; expiry includes
    // that moment.
    advance(3600 - 30);
    engine().expire(m_now);
    EXPECT_EQ(engine().quickBlockSessions().size(), 1);
    // An hour has passed, so this is the second block's end, 7200 s after the start.
    EXPECT_EQ(engine().scheduledQuickEnd(), m_now.addSecs(3600));
    EXPECT_TRUE(engine().hasQuickBlockExpiryTask());

    advance(3600);
    engine().expire(m_now);
    EXPECT_TRUE(engine().quickBlockSessions().isEmpty());
    EXPECT_FALSE(engine().isQuickBlockActive());
    EXPECT_FALSE(engine().quickBlockEndDate());
    EXPECT_FALSE(engine().scheduledQuickEnd());
    EXPECT_FALSE(engine().hasQuickBlockExpiryTask());
}

TEST_F(MacQuickBlockCommandsTest, TheTimerEndsSessionsOnTimeOneAfterAnother)
{
    // startQuickBlock() counts in minutes, too long for a test that waits on a real timer, so
    // sessions of 200 ms and 1500 ms are stored and restored instead.
    const MacQuickBlockSession soon { QUuid::createUuid(), m_now.addMSecs(200), { kFirefox.id }, {}, {} };
    const MacQuickBlockSession later { QUuid::createUuid(), m_now.addMSecs(1500), { kMaps.id }, {}, {} };
    defaults().setData(E::kQuickSessionsKey, MacQuickBlockSession::encodeList({ soon, later }));
    engine().restoreFromDefaults();
    ASSERT_EQ(engine().scheduledQuickEnd(), soon.endDate);

    // The timer going off while the clock has not reached the end ends nothing.
    testsupport::settle(600);
    EXPECT_EQ(engine().quickBlockSessions().size(), 2);

    // The clock now reads 1000 ms, between the two ends. The wait can only succeed if the timer
    // was armed again after going off too early.
    advance(1);
    ASSERT_TRUE(waitUntil([] { return engine().quickBlockSessions().size() == 1; }, 10000));
    EXPECT_EQ(engine().quickBlockSessions().first().id, later.id);
    EXPECT_EQ(engine().scheduledQuickEnd(), later.endDate);

    advance(1);
    ASSERT_TRUE(waitUntil([] { return engine().quickBlockSessions().isEmpty(); }, 10000));
    EXPECT_FALSE(engine().isQuickBlockActive());
    EXPECT_FALSE(engine().hasQuickBlockExpiryTask());
    // The last expiry stores an empty list; it does not remove the key.
    EXPECT_EQ(storedSessions(), QByteArray("[]"));
}

TEST_F(MacQuickBlockCommandsTest, ExpiryEndsStrictModeAtItsEndDate)
{
    engine().enableStrictMode(1);
    // One day of strict mode is 86,400 s, so this is its last second; the next step reaches the
    // end itself, where it is over.
    advance(86400 - 1);
    engine().expire(m_now);
    EXPECT_TRUE(engine().isStrictModeActive());

    advance(1);
    engine().expire(m_now);
    EXPECT_FALSE(engine().strictModeEndDate());
    EXPECT_EQ(engine().emergencyPassesRemaining(), 0);
    EXPECT_FALSE(defaults().contains(E::kStrictEndKey));
    EXPECT_FALSE(defaults().contains(E::kStrictPassesKey));
    // Restoring again shows that no stored copy of the end date brings strict mode back.
    engine().restoreFromDefaults();
    EXPECT_FALSE(engine().strictModeEndDate());
}

} // namespace
