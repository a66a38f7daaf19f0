// The passcode store over a fake secret backend (to make reads fail on
// purpose) and over the real file keychain, with a temporary store.
#include "ui/settings/MacPasscodeManager.h"
#include "ui/settings/PasscodeRecord.h"
#include "ui/settings/PinRule.h"

#include "platform/Clock.h"
#include "platform/Keychain.h"
#include "platform/UserDefaults.h"
#include "support/Futures.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QFuture>

#include <gtest/gtest.h>

#include <sys/stat.h>

using platform::Keychain;
using platform::UserDefaults;
using Verify = MacPasscodeManager::VerifyResult;

namespace {

// The store's operations finish on this thread's event loop.
using testsupport::resultOf;

// A secret store held in memory whose answers the test sets directly. The callbacks from backend()
// keep a pointer to this object, so it has to stay in place for as long as a manager uses them.
struct FakeSecret {
    Keychain::ReadStatus status = Keychain::ReadStatus::Absent;
    QByteArray data;
    bool failWrites = false;
    MacPasscodeManager::SecretBackend backend()
    {
        // Hands out status and data just as they stand, so a test can have an item that is
        // Unavailable while its bytes are still there.
        return { [this] {
                    return Keychain::Lookup { status, data };
                },
            [this](const QByteArray& d) {
                // A failing write leaves status and data untouched, which lets a test tell a
                // refused write from one that went through.
                if (failWrites)
                    return false;
                status = Keychain::ReadStatus::Found;
                data = d;
                return true;
            },
            [this] {
                status = Keychain::ReadStatus::Absent;
                data.clear();
            } };
    }
};

// Runs the shared manager over the fake secret. The manager outlives each test, so whatever is set
// on it here has to be put back in TearDown.
class MacPasscodeManagerFakeSecretTest : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        IsolatedHome::SetUp();
        // A low count keeps the hashing quick, as these tests hash and verify many times.
        manager().setIterations(1000);
        manager().setSecretBackend(secret.backend());
    }
    void TearDown() override
    {
        // The backend points into this fixture's secret, so it is taken off the shared manager
        // before the fixture goes away.
        manager().setSecretBackend({});
        platform::Clock::useSystemTime();
        IsolatedHome::TearDown();
    }
    static MacPasscodeManager& manager() { return MacPasscodeManager::shared(); }
    // Plays a program start: the flag and the item are put in place first, then the manager reads
    // both. Reloading earlier would pick up the values of the case before.
    void start(bool flag, Keychain::ReadStatus status, const QByteArray& data = {})
    {
        UserDefaults::standard().setBool(MacPasscodeManager::kEnabledKey, flag);
        secret.status = status;
        secret.data = data;
        manager().reloadFromStore();
    }
    FakeSecret secret;
};

// The passcode counts as enabled only when the flag is on and the item is not known to be absent.
// After a start, locked follows enabled in each of these cases.
TEST_F(MacPasscodeManagerFakeSecretTest, StartUpFromFlagAndItem)
{
    struct Case {
        bool flag;
        Keychain::ReadStatus item;
        bool enabled, locked, flagAfter;
    };
    // The columns are the flag and item before the start, then enabled, locked and the flag after
    // it. In the second row the start also clears the flag, so the lost item is settled in the
    // store too; in the third the flag has to survive until the item can be read again.
    const Case cases[] = {
        { true, Keychain::ReadStatus::Found, true, true, true },
        { true, Keychain::ReadStatus::Absent, false, false, false }, // a lost item never locks out
        { true, Keychain::ReadStatus::Unavailable, true, true, true }, // unreadable is not "none"
        { false, Keychain::ReadStatus::Found, false, false, false },
        { false, Keychain::ReadStatus::Unavailable, false, false, false },
    };
    for (const Case& c : cases) {
        start(c.flag, c.item, "x");
        EXPECT_EQ(manager().isPasscodeEnabled(), c.enabled) << int(c.item) << c.flag;
        EXPECT_EQ(manager().isLocked(), c.locked) << int(c.item) << c.flag;
        EXPECT_EQ(UserDefaults::standard().boolForKey(MacPasscodeManager::kEnabledKey), c.flagAfter);
    }
    start(false, Keychain::ReadStatus::Found, "x");
    EXPECT_EQ(secret.data, "x"); // an item without the flag is left alone
}

// Follows one PIN from being set to being removed. Setting it leaves the user unlocked, and a
// wrong PIN given to disablePasscode changes nothing.
TEST_F(MacPasscodeManagerFakeSecretTest, SetStoresAHashThatVerifiesAndDisableNeedsTheRightPin)
{
    start(false, Keychain::ReadStatus::Absent);
    EXPECT_TRUE(resultOf(manager().setPasscode(QStringLiteral("2580"))));
    EXPECT_TRUE(manager().isPasscodeEnabled());
    EXPECT_FALSE(manager().isLocked());
    EXPECT_TRUE(passcoderecord::isHashed(secret.data));
    EXPECT_FALSE(secret.data.contains("2580"));
    EXPECT_EQ(resultOf(manager().verify(QStringLiteral("2580"))), Verify::Match);
    EXPECT_EQ(resultOf(manager().verify(QStringLiteral("2581"))), Verify::NoMatch);

    EXPECT_EQ(resultOf(manager().disablePasscode(QStringLiteral("0000"))), Verify::NoMatch);
    EXPECT_TRUE(manager().isPasscodeEnabled());
    EXPECT_EQ(resultOf(manager().disablePasscode(QStringLiteral("2580"))), Verify::Match);
    EXPECT_FALSE(manager().isPasscodeEnabled());
    // Turning the passcode off removes both the item and the flag; a flag left on alone would
    // claim a passcode that cannot be checked.
    EXPECT_EQ(secret.status, Keychain::ReadStatus::Absent);
    EXPECT_FALSE(UserDefaults::standard().boolForKey(MacPasscodeManager::kEnabledKey));

    manager().setLocked(true); // relock while off does nothing
    EXPECT_FALSE(manager().isLocked());
}

TEST_F(MacPasscodeManagerFakeSecretTest, InvalidPinsAndAFailedWriteChangeNothing)
{
    start(false, Keychain::ReadStatus::Absent);
    // Too short, too long, a letter inside, and empty. Writes still work at this point, so the
    // Absent status afterwards shows that none of them reached the backend.
    for (const char* pin : { "123", "12345", "12a4", "" })
        EXPECT_FALSE(resultOf(manager().setPasscode(QString::fromUtf8(pin)))) << pin;
    EXPECT_EQ(secret.status, Keychain::ReadStatus::Absent);
    secret.failWrites = true;
    // The PIN itself is valid, so the refusal comes from the write alone, and the flag must not be
    // switched on without a stored item.
    EXPECT_FALSE(resultOf(manager().setPasscode(QStringLiteral("1234"))));
    EXPECT_FALSE(manager().isPasscodeEnabled());
    EXPECT_FALSE(UserDefaults::standard().boolForKey(MacPasscodeManager::kEnabledKey));
    EXPECT_EQ(secret.status, Keychain::ReadStatus::Absent);
}

TEST_F(MacPasscodeManagerFakeSecretTest, ALegacyPinInClearIsAcceptedThenRehashed)
{
    // The item holds the bare PIN rather than a hashed record.
    start(true, Keychain::ReadStatus::Found, "4321");
    EXPECT_EQ(resultOf(manager().verify(QStringLiteral("1234"))), Verify::NoMatch);
    // A wrong PIN must not trigger the rehash; only a match may replace the item.
    EXPECT_EQ(secret.data, "4321");
    EXPECT_EQ(resultOf(manager().verify(QStringLiteral("4321"))), Verify::Match);
    EXPECT_TRUE(passcoderecord::isHashed(secret.data));
    // This second check runs against the hashed record that the first match wrote.
    EXPECT_EQ(resultOf(manager().verify(QStringLiteral("4321"))), Verify::Match);
}

TEST_F(MacPasscodeManagerFakeSecretTest, AnUnreadableKeychainIsUnavailableNotWrong)
{
    start(true, Keychain::ReadStatus::Found, "4321");
    // Changed after the start, so the manager has to ask the backend again at verify time. The
    // data still holds "4321": a check that ignored the status would report a match.
    secret.status = Keychain::ReadStatus::Unavailable;
    EXPECT_EQ(resultOf(manager().verify(QStringLiteral("4321"))), Verify::Unavailable);
    EXPECT_EQ(resultOf(manager().disablePasscode(QStringLiteral("4321"))), Verify::Unavailable);
    EXPECT_TRUE(manager().isPasscodeEnabled());
    EXPECT_TRUE(UserDefaults::standard().boolForKey(MacPasscodeManager::kEnabledKey));
}

// Four wrong attempts cost nothing, the fifth starts a wait of 30 seconds and the sixth makes it
// 60.
TEST_F(MacPasscodeManagerFakeSecretTest, WrongAttemptsBeyondFiveWaitLongerEachTime)
{
    // A fixed clock makes the waits exact, with no time passing between an attempt and its check.
    platform::Clock::setNow(QDateTime(QDate(2026, 12, 16), QTime(12, 0)));
    for (int i = 0; i < 4; ++i)
        manager().recordWrongAttempt();
    EXPECT_FALSE(manager().retryAfter());
    manager().recordWrongAttempt();
    ASSERT_TRUE(manager().retryAfter());
    EXPECT_EQ(platform::Clock::now().secsTo(*manager().retryAfter()), 30);
    manager().recordWrongAttempt();
    EXPECT_EQ(platform::Clock::now().secsTo(*manager().retryAfter()), 60);
    // One second past the 60, so the wait is over without the attempts being cleared.
    platform::Clock::advance(61 * 1000);
    EXPECT_FALSE(manager().retryAfter());
    // The growth stops at 15 minutes: 40 attempts give 900 seconds.
    EXPECT_EQ(MacPasscodeManager::delaySeconds(40), 15 * 60);
    manager().clearWrongAttempts();
    EXPECT_EQ(manager().wrongAttempts(), 0);
}

TEST(PinRuleTest, NumbersOfEveryScriptInFourCharacters)
{
    EXPECT_TRUE(pinrule::isValidPin(QStringLiteral("0123")));
    EXPECT_TRUE(pinrule::isValidPin(QStringLiteral("\u0661\u0662\u0663\u0664"))); // Arabic-Indic
    // Numbers that are not decimal digits count as well, as long as there are four characters.
    EXPECT_TRUE(pinrule::isValidPin(QStringLiteral("\u00BD\u2167\u4E00\u00B2"))); // ½ Ⅷ 一 ²
    EXPECT_FALSE(pinrule::isValidPin(QStringLiteral("12a4")));
    EXPECT_FALSE(pinrule::isValidPin(QStringLiteral("123")));
    // Other characters are dropped before the cut to four. Cutting first would turn "12a34" into
    // "12a3" and leave only "123".
    EXPECT_EQ(pinrule::filterPin(QStringLiteral("12a34")), QStringLiteral("1234"));
    EXPECT_EQ(pinrule::filterPin(QStringLiteral("987654")), QStringLiteral("9876"));
    // Filtering can leave fewer than four characters, so its result is not yet a valid PIN.
    EXPECT_EQ(pinrule::filterPin(QStringLiteral(" 1-2 ")), QStringLiteral("12"));
    // A digit with a combining mark is one character.
    EXPECT_EQ(pinrule::characterCount(QStringLiteral("1\u03012")), 2);
}

TEST(PasscodeRecordTest, RecordsAreSaltedAndMalformedOnesMatchNothing)
{
    // The same PIN and count twice: the records differ because of the salt, yet each still
    // verifies.
    const QByteArray a = passcoderecord::make(QStringLiteral("1234"), 1000);
    const QByteArray b = passcoderecord::make(QStringLiteral("1234"), 1000);
    EXPECT_NE(a, b);
    EXPECT_TRUE(passcoderecord::matches(a, QStringLiteral("1234")));
    EXPECT_FALSE(passcoderecord::matches(a, QStringLiteral("1235")));
    // Broken records have to give a plain no match: missing parts, a count of 0, text that is not
    // Base64, an excessive count, and nothing at all.
    for (const char* bad : { "pbkdf2-sha256$", "pbkdf2-sha256$0$AAAA$AAAA", "pbkdf2-sha256$1000$!!$AAAA",
             "pbkdf2-sha256$99999999$AAAA$AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", "" })
        EXPECT_FALSE(passcoderecord::matches(QByteArray(bad), QStringLiteral("1234"))) << bad;
}

class MacPasscodeManagerTest : public testsupport::IsolatedHome { };

TEST_F(MacPasscodeManagerTest, TheFileKeychainKeepsTheRecordPrivate)
{
    auto& manager = MacPasscodeManager::shared();
    // An empty backend puts the manager on the real file keychain. The reload below then drops
    // what the shared manager remembers from an earlier test.
    manager.setSecretBackend({});
    manager.setIterations(1000);
    manager.reloadFromStore();
    ASSERT_TRUE(resultOf(manager.setPasscode(QStringLiteral("\u0661\u0662\u0663\u0664"))));
    const QString path = Keychain::itemPath(MacPasscodeManager::kKeychainService, MacPasscodeManager::kKeychainAccount);
    struct stat file {
    }, folder {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &file), 0);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &folder), 0);
    // The mask keeps only the permission bits, since st_mode also carries the file type. Owner
    // only, for the file and for its folder.
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    const QByteArray stored
        = *Keychain::read(MacPasscodeManager::kKeychainService, MacPasscodeManager::kKeychainAccount);
    EXPECT_FALSE(stored.contains(QStringLiteral("\u0661\u0662\u0663\u0664").toUtf8()));
    // Acts as a new program start, so the lock state and the verify below rest on what is in the
    // file.
    manager.reloadFromStore();
    EXPECT_TRUE(manager.isLocked());
    EXPECT_EQ(resultOf(manager.verify(QStringLiteral("\u0661\u0662\u0663\u0664"))), Verify::Match);
    // These are the same four digit values in another script. PINs are compared as typed
    // characters, not by value, so they do not match.
    EXPECT_EQ(resultOf(manager.verify(QStringLiteral("1234"))), Verify::NoMatch);
}

} // namespace
