/*
 * Takes the sheet's view model through both directions against the shared passcode manager: built
 * with true it stores a PIN typed twice, built with false it removes the stored one once the old
 * PIN checks out. Each test types through the setters, confirms, waits until the model is no
 * longer busy, then reads the error, the done signal or the manager. The manager outlives a single
 * test, so SetUp brings it back in line with the test's own home.
 */
#include "ui/settings/PasscodeSetupViewModel.h"

#include "ui/settings/MacPasscodeManager.h"

#include "support/TestEnvironment.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class PasscodeSetupViewModelTest : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        // The home has to be in place first, and the reload comes last so that it reads through
        // the backend chosen just above, not one an earlier test left in the singleton.
        IsolatedHome::SetUp();
        manager().setSecretBackend({});
        manager().setIterations(1000);
        manager().reloadFromStore();
    }
    static MacPasscodeManager& manager() { return MacPasscodeManager::shared(); }
    // Confirms and waits for the store's answer.
    static void confirm(PasscodeSetupViewModel& sheet)
    {
        sheet.confirm();
        // A fatal assertion returns only from this helper, so after a timeout the test is marked
        // failed but the caller still runs its next checks.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !sheet.isBusy(); }));
    }
};

TEST_F(PasscodeSetupViewModelTest, EnablingChecksTheFirstPinThenTheMatch)
{
    struct Case {
        const char *pin1, *pin2, *error;
    };
    // The first PIN's length is judged before the match: 12 and 1234 differ too, yet the length is
    // reported. A short second PIN, 123 after 1234, counts as a mismatch.
    const Case cases[] = {
        { "12", "1234", "PIN must be exactly 4 digits." },
        { "", "", "PIN must be exactly 4 digits." },
        { "1234", "1243", "PINs don't match." },
        { "1234", "123", "PINs don't match." },
    };
    for (const Case& c : cases) {
        PasscodeSetupViewModel sheet(manager(), true, nullptr);
        QSignalSpy done(&sheet, &PasscodeSetupViewModel::done);
        sheet.setPin1(QString::fromLatin1(c.pin1));
        sheet.setPin2(QString::fromLatin1(c.pin2));
        confirm(sheet);
        EXPECT_EQ(sheet.error(), QString::fromLatin1(c.error)) << c.pin1 << "/" << c.pin2;
        EXPECT_EQ(done.count(), 0);
        EXPECT_EQ(sheet.pin1(), QString::fromLatin1(c.pin1)); // kept after a failure
    }
    EXPECT_FALSE(manager().isPasscodeEnabled());
}

TEST_F(PasscodeSetupViewModelTest, FieldsKeepOnlyFourNumbers)
{
    PasscodeSetupViewModel sheet(manager(), true, nullptr);
    // Letters go before the cut to four: 1a2b3 keeps 123, whereas cutting first would leave 1a2b
    // and then only 12.
    sheet.setPin1(QStringLiteral("1a2b3"));
    EXPECT_EQ(sheet.pin1(), QStringLiteral("123"));
    sheet.setPin1(QStringLiteral("12345"));
    EXPECT_EQ(sheet.pin1(), QStringLiteral("1234"));
}

TEST_F(PasscodeSetupViewModelTest, EnablingThenDisablingWithTheRightPin)
{
    PasscodeSetupViewModel on(manager(), true, nullptr);
    QSignalSpy enabled(&on, &PasscodeSetupViewModel::done);
    on.setPin1(QStringLiteral("2580"));
    on.setPin2(QStringLiteral("2580"));
    confirm(on);
    EXPECT_EQ(enabled.count(), 1);
    EXPECT_TRUE(manager().isPasscodeEnabled());
    EXPECT_FALSE(manager().isLocked()); // the user who just chose it is not locked out

    PasscodeSetupViewModel off(manager(), false, nullptr);
    QSignalSpy disabled(&off, &PasscodeSetupViewModel::done);
    // One sheet takes all three confirms, so a failure must leave it usable, and the single done
    // counted at the end covers the two failures as well.
    confirm(off); // empty
    EXPECT_EQ(off.error(), QStringLiteral("Wrong passcode."));
    off.setOldPin(QStringLiteral("2581"));
    confirm(off);
    EXPECT_EQ(off.error(), QStringLiteral("Wrong passcode."));
    EXPECT_TRUE(manager().isPasscodeEnabled());
    off.setOldPin(QStringLiteral("2580"));
    confirm(off);
    EXPECT_EQ(disabled.count(), 1);
    EXPECT_FALSE(manager().isPasscodeEnabled());
}

} // namespace
