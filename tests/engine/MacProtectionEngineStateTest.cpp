/*
 * Checks how the engine rebuilds its state from storage and what it writes back: the strict mode
 * end, kept in both the user defaults and the keychain, the quick block sessions and the manual
 * app block. Most tests put values into the stores, call restoreFromDefaults and then look at the
 * engine and the stores together, because a restore may also repair, prune or set aside what it
 * read. Ends are counted from m_now, and a test that needs one to pass moves the platform clock by
 * hand. The last test stands apart and checks the text form of the status values.
 */
#include "engine/MacProtectionEngine.h"

#include "engine/MacBlocklistManager.h"
#include "engine/MacFocusSessionSettings.h"
#include "engine/MacScheduleManager.h"
#include "platform/Clock.h"
#include "platform/Keychain.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"

#include "EngineFixture.h"

#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using platform::Keychain;

namespace {

using E = MacProtectionEngine;

// Builds a keychain item in the form the engine reads: the 8 bytes of a double in little-endian
// order. The value passes through an integer of the same size because the byte order functions
// work on integer bits, and memcpy moves the bits without converting the number.
QByteArray doubleBytes(double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    bits = qToLittleEndian(bits);
    // The byte array copies the bytes, so it does not depend on the local variable after the
    // return.
    return QByteArray(reinterpret_cast<const char*>(&bits), sizeof bits);
}

// The reverse of doubleBytes for the stored strict end, in seconds since the epoch. A missing item
// or one that is not 8 bytes long gives no value, so a comparison with an expected number fails
// instead of reading beyond the data.
std::optional<double> keychainSeconds()
{
    const auto data = Keychain::read(E::kKeychainService, E::kKeychainStrictEndAccount);
    if (!data || data->size() != 8)
        return std::nullopt;
    quint64 bits = 0;
    std::memcpy(&bits, data->constData(), 8);
    bits = qFromLittleEndian(bits);
    double v = 0;
    std::memcpy(&v, &bits, 8);
    return v;
}

class MacProtectionEngineStateTest : public testsupport::EngineFixture {
protected:
    // Each call draws a new id, so a test that compares sessions must keep the one it stored
    // rather than build it again. The cache follows the iteration order of the set, which is not
    // fixed; the callers here pass at most one app, so it does not matter to them.
    static MacQuickBlockSession session(const QDateTime& end, QSet<QString> ids, QSet<QString> domains = {})
    {
        MacQuickBlockSession s;
        s.id = QUuid::createUuid();
        s.endDate = end;
        s.appBundleIDs = ids;
        for (const auto& id : ids)
            s.appsCache.append({ id, id, "/apps/" + id + ".desktop" });
        s.customDomains = domains;
        return s;
    }
    // Other code may keep keys in the same store, so only those with the engine's prefix are
    // returned.
    static QStringList protectionKeys()
    {
        QStringList keys = defaults().allKeys();
        keys.removeIf([](const QString& k) { return !k.startsWith(QStringLiteral("mac.protection.")); });
        return keys;
    }
};

TEST_F(MacProtectionEngineStateTest, FirstRunStartsEmptyAndWritesNothing)
{
    EXPECT_EQ(engine().status(), ProtectionStatus::inactive);
    EXPECT_TRUE(engine().quickBlockSessions().isEmpty());
    EXPECT_FALSE(engine().isQuickBlockActive());
    EXPECT_FALSE(engine().quickBlockEndDate());
    EXPECT_FALSE(engine().strictModeEndDate());
    EXPECT_FALSE(engine().manualAppBlockingOn());
    EXPECT_TRUE(engine().manualBlockedAppIDs().isEmpty());
    EXPECT_TRUE(engine().manualBlockedAppsCache().isEmpty());
    EXPECT_EQ(engine().emergencyPassesRemaining(), 0);
    EXPECT_TRUE(protectionKeys().isEmpty()) << protectionKeys().join(',').toStdString();
    EXPECT_FALSE(Keychain::read(E::kKeychainService, E::kKeychainStrictEndAccount));
}

TEST_F(MacProtectionEngineStateTest, TheLaterStrictEndCopyWinsAndTheOtherIsRewritten)
{
    const QDateTime sooner = m_now.addDays(2), later = m_now.addDays(5);
    const struct {
        const char* name;
        // Each row must end at day 5. A missing copy counts as absent, and of two copies the later
        // one wins, so deleting or shortening one of them does not shorten the strict period.
        std::optional<QDateTime> stored, keychain;
    } cases[] = {
        { "keychain only", std::nullopt, later },
        { "defaults only", later, std::nullopt },
        { "defaults later", later, sooner },
        { "keychain later", sooner, later },
    };
    for (const auto& c : cases) {
        // Each restore writes both copies, so without this reset a row meant to have one copy
        // would find two.
        defaults().removeObject(E::kStrictEndKey);
        Keychain::remove(E::kKeychainService, E::kKeychainStrictEndAccount);
        if (c.stored)
            defaults().setDate(E::kStrictEndKey, *c.stored);
        if (c.keychain)
            Keychain::write(E::kKeychainService, E::kKeychainStrictEndAccount, doubleBytes(epoch(*c.keychain)));

        engine().restoreFromDefaults();
        EXPECT_EQ(engine().strictModeEndDate(), later) << c.name;
        EXPECT_TRUE(engine().isStrictModeActive()) << c.name;
        EXPECT_EQ(defaults().dateForKey(E::kStrictEndKey), later) << c.name;
        EXPECT_EQ(keychainSeconds(), epoch(later)) << c.name;
        // No passes were stored, and finding an end does not hand out new ones.
        EXPECT_EQ(engine().emergencyPassesRemaining(), 0) << c.name;
    }
}

TEST_F(MacProtectionEngineStateTest, AStoredStrictEndBeyondTheLongestPeriodIsCapped)
{
    // The longest period is counted in seconds, not calendar days.
    const QDateTime longest = m_now.addSecs(qint64(E::kLongestStrictModeDays) * 86400);
    for (const bool inKeychain : { true, false }) {
        defaults().removeObject(E::kStrictEndKey);
        Keychain::remove(E::kKeychainService, E::kKeychainStrictEndAccount);
        // The two values test different things: 1e300 seconds is beyond what a date can hold, so
        // converting it must not overflow, while 300 years ahead is a valid date that is merely
        // too late.
        if (inKeychain)
            Keychain::write(E::kKeychainService, E::kKeychainStrictEndAccount, doubleBytes(1e300));
        else
            defaults().setDate(E::kStrictEndKey, m_now.addYears(300));
        engine().restoreFromDefaults();
        EXPECT_EQ(engine().strictModeEndDate(), longest) << inKeychain;
        EXPECT_EQ(defaults().dateForKey(E::kStrictEndKey), longest) << inKeychain;
        EXPECT_EQ(keychainSeconds(), epoch(longest)) << inKeychain;
    }
}

TEST_F(MacProtectionEngineStateTest, StrictModeSurvivesDeletingEitherCopy)
{
    engine().enableStrictMode(7);
    const auto end = engine().strictModeEndDate();
    ASSERT_TRUE(end);

    // Each copy is lost in turn. The one that is left must supply the end and also bring the lost
    // one back, so that the next loss can be survived too.
    defaults().removeObject(E::kStrictEndKey);
    engine().restoreFromDefaults();
    EXPECT_EQ(engine().strictModeEndDate(), end);
    EXPECT_EQ(defaults().dateForKey(E::kStrictEndKey), end);

    Keychain::remove(E::kKeychainService, E::kKeychainStrictEndAccount);
    engine().restoreFromDefaults();
    EXPECT_EQ(engine().strictModeEndDate(), end);
    EXPECT_EQ(keychainSeconds(), epoch(*end));
}

TEST_F(MacProtectionEngineStateTest, AnEndedStrictModeRemovesBothCopiesAndThePasses)
{
    engine().enableStrictMode(1);
    EXPECT_TRUE(defaults().contains(E::kStrictPassesKey));
    // Puts the clock on the end itself, not past it: an end equal to the current time already
    // counts as over.
    platform::Clock::setNow(m_now.addDays(1));
    engine().restoreFromDefaults();
    EXPECT_FALSE(engine().strictModeEndDate());
    EXPECT_FALSE(defaults().contains(E::kStrictEndKey));
    EXPECT_FALSE(defaults().contains(E::kStrictPassesKey));
    EXPECT_FALSE(Keychain::read(E::kKeychainService, E::kKeychainStrictEndAccount));
}

TEST_F(MacProtectionEngineStateTest, StrictModeOutlivesADamagedSettingsStore)
{
    engine().enableStrictMode(7);
    const auto end = engine().strictModeEndDate();
    ASSERT_TRUE(end);
    // Replaces the content of the settings database with 4096 bytes that are not a database. The
    // reopen below makes the store read the file again and notice.
    QFile file(platform::Paths::defaultsDatabase());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(4096, '\x5a'));
    file.close();

    defaults().reopen();
    engine().restoreFromDefaults();
    // This shows that the damage was noticed, so the end checked next did not come from the
    // settings but from the keychain copy. The last check shows that the fresh store received it
    // again.
    EXPECT_FALSE(defaults().damagedStore().isEmpty());
    EXPECT_TRUE(engine().isStrictModeActive());
    EXPECT_EQ(engine().strictModeEndDate(), end);
    EXPECT_EQ(defaults().dateForKey(E::kStrictEndKey), end);
}

TEST_F(MacProtectionEngineStateTest, AMalformedKeychainItemCountsAsAbsent)
{
    // Each item breaks one rule for a usable end. The first and last have 4 and 12 bytes instead
    // of 8; the others have the right size, but minus one, zero and NaN are not positive numbers
    // of seconds.
    const QByteArray items[] = {
        doubleBytes(epoch(m_now.addDays(3))).left(4),
        doubleBytes(-1.0),
        doubleBytes(0.0),
        doubleBytes(std::numeric_limits<double>::quiet_NaN()),
        QByteArray(12, 'x'),
    };
    for (const auto& item : items) {
        Keychain::write(E::kKeychainService, E::kKeychainStrictEndAccount, item);
        engine().restoreFromDefaults();
        // Printed as hex because the items are raw bytes.
        EXPECT_FALSE(engine().strictModeEndDate()) << item.toHex().toStdString();
    }
    // A valid defaults copy replaces the malformed item.
    const QDateTime end = m_now.addDays(3);
    defaults().setDate(E::kStrictEndKey, end);
    engine().restoreFromDefaults();
    EXPECT_EQ(engine().strictModeEndDate(), end);
    EXPECT_EQ(keychainSeconds(), epoch(end));
}

TEST_F(MacProtectionEngineStateTest, FarFutureDatesAreHeldInRangeInsteadOfOverflowing)
{
    Keychain::write(E::kKeychainService, E::kKeychainStrictEndAccount, doubleBytes(1e300));
    engine().restoreFromDefaults();
    ASSERT_TRUE(engine().strictModeEndDate());
    EXPECT_TRUE(engine().strictModeEndDate()->isValid());
    EXPECT_TRUE(engine().isStrictModeActive());
    // Only the ending is compared, as the number of hours depends on the longest period.
    EXPECT_TRUE(engine().strictModeStatusText().endsWith(QStringLiteral("h remaining")));

    // Lengthening from there to the longest request still gives a valid date;
    // read back, it is held to the longest strict period.
    engine().enableStrictMode(std::numeric_limits<int>::max());
    const auto end = engine().strictModeEndDate();
    ASSERT_TRUE(end && end->isValid());
    engine().restoreFromDefaults();
    EXPECT_EQ(engine().strictModeEndDate(), m_now.addSecs(qint64(E::kLongestStrictModeDays) * 86400));

    // A stored session ending in the far future arms a timer without overflow.
    auto far = session(QDateTime(QDate(9999, 12, 31), QTime(0, 0)), { "app.far" });
    defaults().setData(E::kQuickSessionsKey, MacQuickBlockSession::encodeList({ far }));
    engine().restoreFromDefaults();
    EXPECT_TRUE(engine().isQuickBlockActive());
    EXPECT_TRUE(engine().hasQuickBlockExpiryTask());
}

TEST_F(MacProtectionEngineStateTest, RestoreDropsEndedAndEmptySessionsAndWritesThePrunedList)
{
    // Only the first session may stay. The second ends exactly now, which counts as over, and the
    // third has 600 seconds left but holds neither an app nor a domain.
    const auto running = session(m_now.addSecs(600), { "app.one" });
    const auto ended = session(m_now, { "app.two" });
    const auto empty = session(m_now.addSecs(600), {});
    defaults().setData(E::kQuickSessionsKey, MacQuickBlockSession::encodeList({ running, ended, empty }));

    engine().restoreFromDefaults();
    ASSERT_EQ(engine().quickBlockSessions().size(), 1);
    EXPECT_EQ(engine().quickBlockSessions().first(), running);
    EXPECT_TRUE(engine().isQuickBlockActive());
    EXPECT_EQ(engine().quickBlockEndDate(), running.endDate);
    EXPECT_EQ(MacQuickBlockSession::decodeList(defaults().dataForKey(E::kQuickSessionsKey)),
        QList<MacQuickBlockSession> { running });

    // Nothing to drop: the stored bytes are left exactly as they were.
    const QByteArray spaced
        = QJsonDocument(MacQuickBlockSession::listToJson({ running })).toJson(QJsonDocument::Indented);
    defaults().setData(E::kQuickSessionsKey, spaced);
    engine().restoreFromDefaults();
    EXPECT_EQ(defaults().dataForKey(E::kQuickSessionsKey), spaced);
}

TEST_F(MacProtectionEngineStateTest, ASingleStoredEndBecomesASessionOverTheBlocklist)
{
    Blocklist b;
    b.blockedAppBundleIDs = { "org.mozilla.firefox", "org.telegram.desktop" };
    b.blockedAppsCache
        = { { "org.mozilla.firefox", "Firefox", "/f.desktop" }, { "org.telegram.desktop", "Telegram", "/t.desktop" } };
    b.blockedCategories = { WebsiteCategory::news };
    storeBlocklist(b);
    const QDateTime end = m_now.addSecs(600);
    // Only an end date is stored here, without a session list. The restore builds one session that
    // ends then, takes the apps from the blocklist and turns the blocked news category into that
    // category's list of domains.
    defaults().setDate(E::kQuickEndKey, end);

    engine().restoreFromDefaults();
    ASSERT_EQ(engine().quickBlockSessions().size(), 1);
    const auto s = engine().quickBlockSessions().first();
    EXPECT_EQ(s.endDate, end);
    EXPECT_EQ(s.appBundleIDs, b.blockedAppBundleIDs);
    EXPECT_EQ(s.appsCache.size(), 2);
    const QStringList news = websitecategory::domains(WebsiteCategory::news);
    EXPECT_EQ(s.customDomains, QSet<QString>(news.begin(), news.end()));
    // The single end stays in the store beside the new list.
    EXPECT_EQ(defaults().dateForKey(E::kQuickEndKey), end);
    EXPECT_EQ(MacQuickBlockSession::decodeList(defaults().dataForKey(E::kQuickSessionsKey)),
        QList<MacQuickBlockSession> { s });

    // Once written, the session is what later restores read: same id every time.
    engine().restoreFromDefaults();
    EXPECT_EQ(engine().quickBlockSessions().first().id, s.id);
}

TEST_F(MacProtectionEngineStateTest, SingleStoredEndWithoutBlocklistOrInThePast)
{
    // With no blocklist there is nothing to build a session from, so none appears, but an end that
    // still lies ahead is kept.
    defaults().setDate(E::kQuickEndKey, m_now.addSecs(600));
    engine().restoreFromDefaults();
    EXPECT_TRUE(engine().quickBlockSessions().isEmpty());
    EXPECT_TRUE(defaults().contains(E::kQuickEndKey));

    // An end equal to the current time is over, so this time the key is removed.
    defaults().setDate(E::kQuickEndKey, m_now);
    engine().restoreFromDefaults();
    EXPECT_FALSE(defaults().contains(E::kQuickEndKey));
}

TEST_F(MacProtectionEngineStateTest, UnreadableSessionsAreKeptAsideOnceBeforeBeingReplaced)
{
    Blocklist b;
    b.blockedAppBundleIDs = { "org.mozilla.firefox" };
    storeBlocklist(b);
    // This parses as JSON, but the id is a number and the other fields are missing, so it is the
    // decoding of the session that fails.
    const QByteArray garbage = "[{\"id\": 42}]";
    defaults().setData(E::kQuickSessionsKey, garbage);
    defaults().setDate(E::kQuickEndKey, m_now.addSecs(600));

    engine().restoreFromDefaults();
    EXPECT_EQ(defaults().dataValue(E::kQuickSessionsKey + ".corrupt"), garbage);
    // With the list unreadable, the stored end and the blocklist supply the one session.
    EXPECT_EQ(engine().quickBlockSessions().size(), 1);

    // The enforcer agent restores every second: no pile of copies.
    defaults().setData(E::kQuickSessionsKey, garbage);
    for (int i = 0; i < 3; ++i)
        engine().restoreFromDefaults();
    QStringList asides = defaults().allKeys();
    asides.removeIf([](const QString& k) { return !k.startsWith(E::kQuickSessionsKey + ".corrupt"); });
    EXPECT_EQ(asides.size(), 1) << asides.join(',').toStdString();

    // A command that saves over an unreadable list keeps it too.
    const QByteArray other = "not json";
    defaults().setData(E::kQuickSessionsKey, other);
    // No restore runs in between, so it is the command itself that meets the unreadable list and
    // must set it aside before saving its own.
    ASSERT_FALSE(engine().startQuickBlock(5, { { "app.x", "X", "/x" } }, {}));
    bool kept = false;
    // The first copy holds other bytes, so this one may have a different key. The search accepts
    // whichever key has the prefix and the right content.
    for (const auto& key : defaults().allKeys())
        kept = kept || (key.startsWith(E::kQuickSessionsKey + ".corrupt") && defaults().dataValue(key) == other);
    EXPECT_TRUE(kept);
}

TEST_F(MacProtectionEngineStateTest, ManualBlockStoredOnWithoutAppsTakesTheBlocklistsApps)
{
    // The switch is on, but neither a manual list nor a blocklist gives it apps. The empty result
    // is not written, which leaves the second restore below free to take the apps once a blocklist
    // exists.
    defaults().setBool(E::kManualAppsKey, true);
    engine().restoreFromDefaults();
    EXPECT_TRUE(engine().manualAppBlockingOn());
    EXPECT_TRUE(engine().manualBlockedAppIDs().isEmpty());
    EXPECT_FALSE(defaults().contains(E::kManualAppIDsKey));

    Blocklist b;
    b.blockedAppBundleIDs = { "org.mozilla.firefox", "org.gnome.Maps" };
    b.blockedAppsCache
        = { { "org.mozilla.firefox", "Firefox", "/f.desktop" }, { "org.gnome.Maps", "Maps", "/m.desktop" } };
    storeBlocklist(b);
    engine().restoreFromDefaults();
    EXPECT_EQ(engine().manualBlockedAppIDs(), b.blockedAppBundleIDs);
    // Firefox comes before Maps by name. By id the order would be the other way round, since
    // org.gnome.Maps precedes org.mozilla.firefox.
    const QList<BlocklistApp> sorted { b.blockedAppsCache[0], b.blockedAppsCache[1] };
    EXPECT_EQ(engine().manualBlockedAppsCache(), sorted);
    // Compared as a set, because the order of ids in the stored array is not part of what is
    // checked.
    const auto storedIDs = jsoncodec::parse(defaults().dataForKey(E::kManualAppIDsKey));
    ASSERT_TRUE(storedIDs);
    EXPECT_EQ(jsoncodec::stringSetFromJson(*storedIDs), b.blockedAppBundleIDs);
    EXPECT_TRUE(defaults().contains(E::kManualAppsCacheKey));
}

TEST_F(MacProtectionEngineStateTest, UnreadableManualValuesReadAsEmptyAndAreKeptAside)
{
    // Two kinds of damage: data that is valid JSON but not a list, and a string where data is
    // expected. Each is kept aside with its own type, which is why one is read back as data and
    // the other as a string.
    defaults().setData(E::kManualAppIDsKey, "{\"not\": \"a list\"}");
    defaults().setString(E::kManualAppsCacheKey, "wrong kind");
    engine().restoreFromDefaults();
    EXPECT_TRUE(engine().manualBlockedAppIDs().isEmpty());
    EXPECT_TRUE(engine().manualBlockedAppsCache().isEmpty());
    EXPECT_EQ(defaults().dataValue(E::kManualAppIDsKey + ".corrupt"), QByteArray("{\"not\": \"a list\"}"));
    EXPECT_EQ(defaults().stringValue(E::kManualAppsCacheKey + ".corrupt"), QStringLiteral("wrong kind"));
    // The originals stay where they were until something writes over them.
    EXPECT_TRUE(defaults().contains(E::kManualAppIDsKey));
}

TEST_F(MacProtectionEngineStateTest, RestoringUnchangedStorageNotifiesNobody)
{
    Blocklist b;
    b.blockedAppBundleIDs = { "org.mozilla.firefox" };
    storeBlocklist(b);
    defaults().setBool(E::kManualAppsKey, true);
    defaults().setData(E::kQuickSessionsKey,
        MacQuickBlockSession::encodeList({ session(m_now.addSecs(900), { "app.one" }, { "a.example" }) }));
    defaults().setDate(E::kStrictEndKey, m_now.addDays(2));
    // This first restore may still change things, such as filling in the keychain copy and the
    // manual app list, so the spies are attached only after it.
    engine().restoreFromDefaults();

    const char* signalNames[] = { SIGNAL(statusChanged()), SIGNAL(isQuickBlockActiveChanged()),
        SIGNAL(quickBlockEndDateChanged()), SIGNAL(quickBlockSessionsChanged()), SIGNAL(strictModeEndDateChanged()),
        SIGNAL(emergencyPassesRemainingChanged()), SIGNAL(manualAppBlockingOnChanged()),
        SIGNAL(manualBlockedAppIDsChanged()), SIGNAL(manualBlockedAppsCacheChanged()) };
    // A spy can be neither copied nor moved, so the vector holds pointers. Its order matches
    // signalNames, which lets a failure name the signal.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (const char* name : signalNames)
        spies.push_back(std::make_unique<QSignalSpy>(&engine(), name));
    engine().restoreFromDefaults();
    for (size_t i = 0; i < spies.size(); ++i)
        EXPECT_EQ(spies[i]->count(), 0) << signalNames[i];
}

TEST_F(MacProtectionEngineStateTest, PersistingNoSessionsStoresAnEmptyArrayAndDropsTheEnd)
{
    ASSERT_FALSE(engine().startQuickBlock(10, { { "app.one", "One", "/1" } }, {}));
    EXPECT_TRUE(defaults().contains(E::kQuickEndKey));
    // The block lasts 10 minutes, so 601 seconds is one second past its end.
    platform::Clock::setNow(m_now.addSecs(601));
    engine().expire(platform::Clock::now());
    // An empty list is stored as an array rather than by removing the key, while the end date,
    // which has no empty form, is removed.
    EXPECT_EQ(defaults().dataValue(E::kQuickSessionsKey), QByteArray("[]"));
    EXPECT_FALSE(defaults().contains(E::kQuickEndKey));
}

TEST(ProtectionStatusTest, RawValuesInBothDirections)
{
    const struct {
        ProtectionStatus status;
        const char* raw;
    } cases[] = { { ProtectionStatus::inactive, "Inactive" }, { ProtectionStatus::activating, "Activating..." },
        { ProtectionStatus::active, "Active" }, { ProtectionStatus::deactivating, "Deactivating..." } };
    for (const auto& c : cases) {
        EXPECT_EQ(protectionstatus::rawValue(c.status), QString::fromUtf8(c.raw));
        EXPECT_EQ(protectionstatus::fromRawValue(QString::fromUtf8(c.raw)), c.status);
    }
    // Near misses that must not match: another letter case, the single ellipsis character instead
    // of three dots, an empty text and a trailing space. The comparison is exact, with no trimming
    // or case folding.
    for (const char* bad : { "activating...", "Activating\u2026", "", "Active " })
        EXPECT_FALSE(protectionstatus::fromRawValue(QString::fromUtf8(bad))) << bad;
}

} // namespace
