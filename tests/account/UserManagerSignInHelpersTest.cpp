// The pieces of a provider sign-in that need no service: the Apple request
// and its nonce, the sign-in error texts, the Apple coordinator on a system
// without Apple's sign-in sheet, and the local clean-up of a deleted account.
#include "account/AppGroupDefaults.h"
#include "account/AppleSignInRequest.h"
#include "account/MacAppleSignInCoordinator.h"
#include "account/UserManager.h"
#include "account/cloud/CloudBackend.h"
#include "account/cloud/CloudError.h"
#include "platform/ProcessInfo.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>

#include <gtest/gtest.h>

using platform::UserDefaults;

namespace {

using testsupport::settle;

// The place of a character in this string is its value: 10 digits, 25 capitals without W, 26 small
// letters and 3 signs make 64. The tests below read results by that order, so a character moved
// here changes what they expect.
const QString kAlphabet = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVXYZabcdefghijklmnopqrstuvwxyz-._");

TEST(UserManagerNonceTest, BytesMapOntoTheSixtyFourCharacterAlphabet)
{
    EXPECT_EQ(kAlphabet.size(), 64);
    // A byte picks its character by its remainder modulo 64: 0x00 and 0x40 (64) both give index 0,
    // 0x41 (65) gives 1 and 0xff (255) gives 63, the last one. As 256 is a multiple of 64, four
    // byte values lead to each character and none is favoured.
    EXPECT_EQ(UserManager::nonceFromBytes(QByteArray::fromHex("004041ff")), "001_");
    EXPECT_EQ(UserManager::nonceFromBytes(QByteArray::fromHex("3f7fbf22")), "___Z"); // 34 is Z, as W is left out

    QSet<QChar> seen;
    // With 12800 draws over 64 characters each is expected about 200 times, so the check for a
    // full set below does not fail by chance.
    for (int i = 0; i < 400; ++i) {
        const QString nonce = UserManager::makeNonce(32);
        ASSERT_EQ(nonce.size(), 32);
        for (QChar c : nonce) {
            ASSERT_TRUE(kAlphabet.contains(c)) << nonce.toStdString();
            seen.insert(c);
        }
    }
    EXPECT_FALSE(seen.contains(QLatin1Char('W')));
    EXPECT_EQ(seen.size(), 64); // 12800 draws: every character turns up
    EXPECT_NE(UserManager::makeNonce(32), UserManager::makeNonce(32));
    EXPECT_EQ(UserManager::makeNonce(0), "");
}

TEST(UserManagerNonceTest, RequestCarriesTheHashWhileTheRawNonceStaysWithTheCaller)
{
    // The digest is compared as hex text in small letters; a change to capitals would break these
    // checks and the nonce sent to Apple.
    EXPECT_EQ(UserManager::sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(UserManager::sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // In UTF-8 this letter is two bytes and in Latin-1 one, so the digest shows which encoding is
    // hashed.
    EXPECT_EQ(UserManager::sha256Hex(QStringLiteral("é")),
        "4a99557e4033c3539de2eb65472017cad5f9557f7a0625a09f1c3f6e2ba69c4c"); // UTF-8 bytes

    // Whoever checks the identity token later needs the raw value to hash and compare, so the
    // caller must keep it: the request holds only the digest, from which it cannot be recovered.
    const QString raw = UserManager::makeNonce(32);
    const AppleSignInRequest request = AppleSignInRequest::withRawNonce(raw);
    EXPECT_EQ(request.requestedScopes, QStringList({ "fullName", "email" }));
    EXPECT_EQ(request.nonce, UserManager::sha256Hex(raw));
    EXPECT_NE(request.nonce, raw);
}

TEST(UserManagerSignInErrorTest, ServiceErrorsBecomeTheTextsShown)
{
    // Four codes have fixed texts that drop both the provider and the service's message. The last
    // two rows take the general form, "<provider> Sign In failed (<code>): <message>". Only 17010
    // has a kind of its own; the others stay Unknown.
    const struct {
        int code;
        const char* provider;
        UserManagerError::Code kind;
        QString description;
    } cases[] = {
        { 17005, "Apple", UserManagerError::Code::Unknown, "This account has been disabled." },
        { 17010, "Google", UserManagerError::Code::TooManyAttempts,
            "Too many failed attempts. Please try again in 5 minutes." },
        { 17012, "Apple", UserManagerError::Code::Unknown,
            "An account with this email already exists using a different sign-in method." },
        { 17020, "Google", UserManagerError::Code::Unknown,
            "Network error. Please check your connection and try again." },
        { 17011, "Google", UserManagerError::Code::Unknown, "Google Sign In failed (17011): gone away" },
        { 17999, "Apple", UserManagerError::Code::Unknown, "Apple Sign In failed (17999): gone away" },
    };
    for (const auto& c : cases) {
        // The domain is not looked at: a database error with the code maps alike.
        for (const auto& error :
            { cloud::CloudError::auth(c.code, "gone away"), cloud::CloudError::database(c.code, "gone away") }) {
            const UserManagerError mapped = UserManager::signInErrorMessage(error, QLatin1String(c.provider));
            EXPECT_EQ(mapped.code(), c.kind) << c.code;
            EXPECT_EQ(mapped.description(), c.description) << c.code;
        }
    }
}

TEST(MacAppleSignInCoordinatorTest, RequestEndsWithNotAvailableOnceForTheLatestCompletion)
{
    MacAppleSignInCoordinator coordinator;
    const AppleSignInRequest request = AppleSignInRequest::withRawNonce("n");
    int firstCalls = 0;
    QList<MacAppleSignInCoordinator::Result> results;
    // A start that finished inside the call would already have counted here. The zero below
    // therefore also shows that the outcome is delivered later, which is what lets the second
    // start replace the first completion.
    coordinator.start(request, [&](const auto&) { ++firstCalls; });
    coordinator.start(request, [&](const auto& result) { results.append(result); });
    settle(30);
    EXPECT_EQ(firstCalls, 0); // replaced before it finished: dropped
    ASSERT_EQ(results.size(), 1);
    // The result is a variant, and get_if gives null when it holds an authorization, so the
    // pointer is asserted before it is read.
    const auto* error = std::get_if<MacAppleSignInCoordinator::Error>(&results.first());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, MacAppleSignInCoordinator::Error::NotHandled);
    // The prefix is added here, as a caller would add it; the error's own text is only the
    // sentence after it.
    EXPECT_EQ(QStringLiteral("Apple Sign In failed: ") + error->localizedDescription,
        "Apple Sign In failed: Sign in with Apple is not available on this system.");
    EXPECT_FALSE(coordinator.hasPendingCompletion());

    // Outcomes with no completion waiting, or a second one, change nothing.
    coordinator.didCompleteWithAuthorization({});
    // This start would also end as not available, but the authorization handed in by hand comes
    // first and uses up the completion. The error after it and the coordinator's own outcome find
    // nothing waiting, so the list grows from one to two and no further.
    coordinator.start(request, [&](const auto& result) { results.append(result); });
    coordinator.didCompleteWithAuthorization(MacAppleSignInCoordinator::Authorization { "u", "token", "code", {}, {} });
    coordinator.didCompleteWithError({ MacAppleSignInCoordinator::Error::Canceled, "cancelled" });
    settle(30);
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(std::get<MacAppleSignInCoordinator::Authorization>(results.last()).identityToken, "token");
}

TEST(PersonNameComponentsTest, FormatsTheGivenPartsInReadingOrder)
{
    // The first and fifth parts, here "Dr." and "Jr.", do not appear in the formatted name.
    EXPECT_EQ((PersonNameComponents { "Dr.", "Jane", "Q", "Doe", "Jr.", {} }).formatted(), "Jane Q Doe");
    // Absent parts leave no stray blanks, and a part's own outer blanks are cut.
    EXPECT_EQ((PersonNameComponents { {}, " Jane ", {}, {}, {}, {} }).formatted(), "Jane");
    EXPECT_EQ((PersonNameComponents { {}, {}, {}, {}, {}, "JD" }).formatted(), "JD");
    EXPECT_EQ(PersonNameComponents().formatted(), "");
}

class UserManagerLocalCleanUpTest : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so that the defaults written by the tests land in the
        // isolated home. Variable and arguments are then fixed, since both would otherwise come
        // from whoever started the test program.
        testsupport::IsolatedHome::SetUp();
        qunsetenv("QUORVANEL_CLOUD_CONFIG");
        platform::ProcessInfo::setArguments({ QStringLiteral("quorvanel") });
    }
    static UserDefaults& defaults() { return UserDefaults::standard(); }
};

TEST_F(UserManagerLocalCleanUpTest, WipeClearsTheAccountsLocalTracesAndKeepsTheDisplayName)
{
    QStringList removed = UserManager::onboardingDraftKeys();
    // Pins the length of the list, so that a draft key added or dropped there has to be looked at
    // here too. With the six keys added below, 19 keys must vanish.
    ASSERT_EQ(removed.size(), 13);
    removed << "onboardingAppHoursPerDay"
            << "onboardingBothHoursZero" << UserManager::kPendingOnboardingProfileKey
            << UserManager::kOnboardingProfileUploadedKey << "hasCompletedOnboarding_u1"
            << "hasLaunchedBefore_u1";
    // Only presence counts for these keys, so one value serves for all of them.
    for (const QString& key : removed)
        defaults().setBool(key, true);
    // Flags outside the removed list: the one without a suffix must read false afterwards, while
    // the one ending in another user's id must stay as it is.
    defaults().setBool("hasCompletedOnboarding", true);
    defaults().setBool("hasCompletedOnboarding_u2", true);
    defaults().setString(UserManager::kProfileDisplayNameKey, "Jane");
    auto group = AppGroupDefaults::open();
    ASSERT_TRUE(group);
    ASSERT_EQ(UserManager::appGroupAccountKeys().size(), 10);
    for (const QString& key : UserManager::appGroupAccountKeys())
        group->setString(key, "x");
    group->setString("unrelated", "kept");

    // No one is signed in here; the id passed in alone decides which suffixed keys go.
    UserManager::shared().wipeLocalData("u1");

    for (const QString& key : removed)
        EXPECT_FALSE(defaults().contains(key)) << key.toStdString();
    EXPECT_EQ(defaults().boolValue("hasCompletedOnboarding"), false);
    EXPECT_TRUE(defaults().contains("hasCompletedOnboarding_u2"));
    EXPECT_EQ(defaults().stringValue(UserManager::kProfileDisplayNameKey), "Jane");
    const auto after = AppGroupDefaults::open();
    for (const QString& key : UserManager::appGroupAccountKeys())
        EXPECT_FALSE(after->stringForKey(key)) << key.toStdString();
    EXPECT_EQ(after->stringForKey("unrelated"), "kept");
}

TEST_F(UserManagerLocalCleanUpTest, ProviderSignInWithoutTheCloudServiceFailsWithTheMappedText)
{
    cloud::CloudBackend::shared().reload();
    UserManager::shared().reload();
    // Code 17006 has no fixed text, so the general form with provider and number is expected. The
    // rest of the message is left open.
    const auto outcome = QCoro::waitFor(UserManager::shared().signInWithGoogle("id", "access"));
    ASSERT_FALSE(outcome.ok());
    EXPECT_TRUE(outcome.error->description().startsWith("Google Sign In failed (17006): "))
        << outcome.error->description().toStdString();
    // A failed sign-in must still switch the loading state off and must leave no half-made user
    // behind.
    EXPECT_FALSE(UserManager::shared().isLoading());
    EXPECT_FALSE(UserManager::shared().currentUser());
}

TEST_F(UserManagerLocalCleanUpTest, LocalDisplayNameIsStoredOnlyWhenItCleansToAName)
{
    UserManager::shared().saveLocalDisplayName(QStringLiteral("  Jane  "));
    EXPECT_EQ(defaults().stringValue(UserManager::kProfileDisplayNameKey), "Jane");
    // A placeholder word, blanks and no name at all each clean to nothing. Such a call must leave
    // the stored name alone, not erase it.
    for (const auto& name :
        { std::optional<QString>("unnamed"), std::optional<QString>("   "), std::optional<QString>() })
        UserManager::shared().saveLocalDisplayName(name);
    EXPECT_EQ(defaults().stringValue(UserManager::kProfileDisplayNameKey), "Jane");
}

} // namespace
