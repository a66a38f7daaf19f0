/*
 * Brings the process-wide singletons (local profile, passcode manager, theme) in line with each
 * test's home, and gives tests a way past the page to the account, its document and the clock. The
 * helpers wait out the asynchronous calls, so a test reads as a plain sequence. Sign in before
 * building the application state, because that step takes the manager's user at that moment as the
 * one to wait for.
 */
#include "SettingsFixture.h"

#include "account/CloudAnalyticsSink.h"
#include "account/MacAppState.h"
#include "account/MacLocalProfile.h"
#include "account/UserManager.h"
#include "account/cloud/CloudBackend.h"
#include "account/cloud/LocalDocumentStore.h"
#include "platform/Clock.h"
#include "ui/settings/MacPasscodeManager.h"
#include "ui/style/WinterTheme.h"

#include "tests/account/WithoutCloudService.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

void SettingsFixture::SetUp()
{
    IsolatedHome::SetUp();
    accounttest::startWithoutCloudService();
    MacLocalProfile::shared().reloadFromDefaults();
    auto& passcode = MacPasscodeManager::shared();
    passcode.setSecretBackend({});
    passcode.setIterations(1000);
    passcode.reloadFromStore();
    WinterTheme::shared().reload();
    testsupport::settle(30);
}

// Queued work runs out before the sink is reset and the home torn down. The theme reloads last, so
// it picks up what holds after the base class has finished.
void SettingsFixture::TearDown()
{
    testsupport::settle(30);
    CloudAnalyticsSink::reset();
    IsolatedHome::TearDown();
    WinterTheme::shared().reload();
}

User SettingsFixture::signIn()
{
    // Not a fatal assertion, since those cannot be used in a function that returns a value; after
    // a failure the sync below still runs.
    EXPECT_TRUE(QCoro::waitFor(cloud::CloudBackend::shared().auth().signInAnonymously()));
    return QCoro::waitFor(UserManager::shared().ensureSignedInAndSync(false));
}

std::unique_ptr<MacAppState> SettingsFixture::appState()
{
    auto state = std::make_unique<MacAppState>();
    MacAppState* raw = state.get();
    // Read once, so the wait works signed in or out: the state is ready when it has stopped
    // loading and agrees on whether there is a user.
    const bool expectUser = UserManager::shared().currentUser().has_value();
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return !raw->isLoading() && raw->currentUser().has_value() == expectUser; }));
    return state;
}

std::optional<QVariantMap> SettingsFixture::document(const QString& uid)
{
    auto read = QCoro::waitFor(cloud::CloudBackend::shared().database().getDocument("users/" + uid));
    // A failed read and an absent document look the same to the caller, and dereferencing the
    // result needs a record to be there.
    if (!read || !read->exists())
        return std::nullopt;
    return read->data();
}

void SettingsFixture::mergeIntoDocument(const QString& uid, const QVariantMap& fields)
{
    ASSERT_TRUE(QCoro::waitFor(cloud::CloudBackend::shared().database().setData("users/" + uid, fields, true)));
}

void SettingsFixture::breakDocumentWrites()
{
    {
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("breaker"));
        db.setDatabaseName(cloud::LocalDocumentStore::defaultDatabasePath());
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const char* event : { "INSERT", "UPDATE", "DELETE" }) {
            // A single arg call fills both places, giving for example full_disk_INSERT BEFORE
            // INSERT. Reads still work, and the documents table must already exist.
            ASSERT_TRUE(q.exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS full_disk_%1 BEFORE %1 ON documents "
                                              "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END")
                                   .arg(QLatin1String(event))))
                << q.lastError().text().toStdString();
        }
        db.close();
    }
    // The block above has ended the handle and the query by now; Qt complains that the connection
    // is still in use if either is alive here.
    QSqlDatabase::removeDatabase(QStringLiteral("breaker"));
}

void SettingsFixture::setDate(int year, int month, int day)
{
    platform::Clock::setNow(QDateTime(QDate(year, month, day), QTime(12, 0)));
    WinterTheme::shared().reload();
}
