/*
 * Checks that the engine can load a recorded copy of its persisted state and, once that state is
 * wiped, write back the same keys, types and bytes. A JSON file supplies the clock, the defaults
 * entries and the keychain bytes; store() puts the entries in place and stored() later reads them
 * back in the same tagged form, so both sides compare as text. The order matters: clock, defaults
 * and keychain come before restoreFromDefaults(), and the wipe comes before the persist calls, or
 * old values could pass for newly written ones.
 */
#include "engine/MacProtectionEngine.h"

#include "platform/Clock.h"
#include "platform/Keychain.h"

#include "EngineFixture.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using E = MacProtectionEngine;

// The engine's stored form as a version wrote it: every key, value type and
// byte, and the keychain's copy of the strict end.
class MacProtectionEngineStoreTest : public testsupport::EngineFixture {
protected:
    // Uses EXPECT because a function that returns a value cannot hold a fatal ASSERT. A file that
    // is absent or not JSON gives an empty object, which the test catches before it relies on the
    // content.
    static QJsonObject golden()
    {
        QFile file(QStringLiteral(QV_ENGINE_TEST_DATA "/protection-engine-state.json"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(file.fileName());
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    // Accepts text with or without milliseconds. Text that does not parse gives an invalid date,
    // not an error.
    static QDateTime date(const QJsonValue& value) { return QDateTime::fromString(value.toString(), Qt::ISODate); }
    static QString keychainName() { return E::kKeychainService + QLatin1Char('/') + E::kKeychainStrictEndAccount; }

    // Writes one stored value with the type its entry names.
    static void store(const QString& key, const QJsonObject& entry)
    {
        // The tag decides the type, and whatever carries none of the first three tags is stored as
        // UTF-8 bytes, so an entry with a mistyped tag becomes an empty byte array.
        if (entry.contains("date"))
            defaults().setDate(key, date(entry.value("date")));
        else if (entry.contains("integer"))
            defaults().setInteger(key, entry.value("integer").toInteger());
        else if (entry.contains("bool"))
            defaults().setBool(key, entry.value("bool").toBool());
        else
            defaults().setData(key, entry.value("data").toString().toUtf8());
    }
    // The stored value in the golden file's form, or null when none is stored.
    static QJsonValue stored(const QString& key)
    {
        const QVariant value = defaults().object(key);
        // Matches the exact stored type and converts nothing, so a number written back as a double
        // or as text shows up as a difference.
        switch (value.typeId()) {
        case QMetaType::QDateTime:
            return QJsonObject { { "date", value.toDateTime().toUTC().toString(Qt::ISODateWithMs) } };
        case QMetaType::LongLong:
            return QJsonObject { { "integer", value.toLongLong() } };
        case QMetaType::Bool:
            return QJsonObject { { "bool", value.toBool() } };
        case QMetaType::QByteArray:
            return QJsonObject { { "data", QString::fromUtf8(value.toByteArray()) } };
        default:
            // The text here can never equal an entry, because entries are objects; the comparison
            // then fails and prints the reason.
            return value.isValid() ? QJsonValue(QStringLiteral("unexpected type")) : QJsonValue();
        }
    }
    static std::string text(const QJsonValue& entry)
    {
        // QJsonDocument takes only an object or an array at the top, hence the wrapper, which also
        // lets a null value be printed as {"entry":null}. Object keys are kept sorted, so equal
        // values give equal text.
        return QJsonDocument(QJsonObject { { "entry", entry } }).toJson(QJsonDocument::Compact).toStdString();
    }
    // Dates in the golden file may leave out their milliseconds.
    static QJsonObject normalized(QJsonObject entry)
    {
        // Brings the expected side to the form stored() produces: 2026-03-10T12:00:00Z becomes
        // 2026-03-10T12:00:00.000Z. The entry is passed by value, so the golden object stays as
        // read.
        if (entry.contains("date"))
            entry.insert("date", date(entry.value("date")).toUTC().toString(Qt::ISODateWithMs));
        return entry;
    }
};

TEST_F(MacProtectionEngineStoreTest, ReadsTheStoredFormAndWritesItBackUnchanged)
{
    const QJsonObject fixture = golden();
    const QJsonObject values = fixture.value("store").toObject();
    ASSERT_FALSE(values.isEmpty());
    // The fixture's own time and the global clock are set together, before anything is restored,
    // so that the recorded end dates are judged against the recorded moment.
    m_now = date(fixture.value("now"));
    platform::Clock::setNow(m_now);
    for (auto it = values.begin(); it != values.end(); ++it)
        store(it.key(), it.value().toObject());
    // The file holds the bytes as hex under the service/account name; a name that is not there
    // would give an empty array.
    const QByteArray keychain
        = QByteArray::fromHex(fixture.value("keychain").toObject().value(keychainName()).toString().toLatin1());
    platform::Keychain::write(E::kKeychainService, E::kKeychainStrictEndAccount, keychain);

    engine().restoreFromDefaults();
    const BlocklistApp firefox { "org.mozilla.firefox", "Firefox", "/apps/firefox.desktop" };
    const BlocklistApp maps { "org.gnome.Maps", "Maps", "/apps/maps.desktop" };
    EXPECT_EQ(engine().strictModeEndDate(), QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC));
    EXPECT_EQ(engine().emergencyPassesRemaining(), 0);
    EXPECT_TRUE(engine().manualAppBlockingOn());
    EXPECT_EQ(engine().manualBlockedAppIDs(), (QSet<QString> { firefox.id, maps.id }));
    // The cache is a list, so its stored order counts, unlike the set of ids above.
    EXPECT_EQ(engine().manualBlockedAppsCache(), (QList<BlocklistApp> { maps, firefox }));
    const auto sessions = engine().quickBlockSessions();
    ASSERT_EQ(sessions.size(), 2);
    EXPECT_EQ(sessions[0].id, QUuid(QStringLiteral("7d1c3a52-9f0e-4b8a-a1de-3c2b6f4e8d90")));
    // The 250 ms show that fractions of a second survive loading.
    EXPECT_EQ(sessions[0].endDate, QDateTime(QDate(2026, 3, 4), QTime(13, 30, 0, 250), Qt::UTC));
    EXPECT_EQ(sessions[0].appBundleIDs, QSet<QString> { firefox.id });
    EXPECT_EQ(sessions[0].appsCache, QList<BlocklistApp> { firefox });
    EXPECT_EQ(sessions[0].customDomains, (QSet<QString> { "news.example", "video.example" }));
    EXPECT_EQ(sessions[1].appsCache, (QList<BlocklistApp> { maps, firefox }));
    EXPECT_TRUE(sessions[1].customDomains.isEmpty());
    EXPECT_TRUE(engine().isQuickBlockActive());
    // The reported end is later than the first session's end on 4 March: it follows the block that
    // runs longest.
    EXPECT_EQ(engine().quickBlockEndDate(), QDateTime(QDate(2026, 3, 5), QTime(9, 0), Qt::UTC));

    // Written again from what was read: the switch is the user's command and
    // stays; every other value comes from the engine's own writes.
    for (auto it = values.begin(); it != values.end(); ++it)
        if (it.key() != E::kManualAppsKey)
            defaults().removeObject(it.key());
    // With this copy gone, the read at the end can only succeed if a persist call wrote it anew.
    platform::Keychain::remove(E::kKeychainService, E::kKeychainStrictEndAccount);
    engine().persistManualState();
    engine().persistQuickBlockSessions();
    engine().persistStrictMode();
    for (auto it = values.begin(); it != values.end(); ++it)
        EXPECT_EQ(text(stored(it.key())), text(normalized(it.value().toObject()))) << qPrintable(it.key());
    EXPECT_EQ(platform::Keychain::read(E::kKeychainService, E::kKeychainStrictEndAccount), keychain);
}

} // namespace
