// The lock screen's rules over the real store (file keychain in a private
// QUORVANEL_HOME) and, for an unreadable keychain, a fake secret backend.
#include "ui/settings/PasscodeLockViewModel.h"

#include "ui/settings/MacPasscodeManager.h"

#include "platform/Clock.h"
#include "support/StandInHooks.h"
#include "support/TestEnvironment.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>

namespace {

class PasscodeLockViewModelTest : public testsupport::IsolatedHome {
protected:
    // The engine's services from the layers above do nothing here.
    testsupport::StandInHooks m_standIns;

    void SetUp() override
    {
        IsolatedHome::SetUp();
        platform::Clock::setNow(QDateTime(QDate(2026, 12, 16), QTime(12, 0)));
        manager().setSecretBackend({});
        manager().setIterations(1000);
        manager().reloadFromStore();
        auto set = manager().setPasscode(QStringLiteral("2468"));
        ASSERT_TRUE(testsupport::waitUntil([&] { return set.isFinished(); }));
        ASSERT_TRUE(set.result());
        manager().setLocked(true);
    }
    void TearDown() override
    {
        manager().setSecretBackend({});
        platform::Clock::useSystemTime();
        IsolatedHome::TearDown();
    }
    static MacPasscodeManager& manager() { return MacPasscodeManager::shared(); }
    // Keeps every thread of the pool the checks run on busy until released,
    // so a PIN sent off is still being checked whatever the machine's speed.
    class PoolHold {
    public:
        PoolHold()
            : m_threads(QThreadPool::globalInstance()->maxThreadCount())
        {
            for (int i = 0; i < m_threads; ++i)
                QThreadPool::globalInstance()->start([gate = m_gate] { gate->acquire(); });
        }
        ~PoolHold() { release(); }
        void release()
        {
            m_gate->release(m_threads);
            m_threads = 0;
        }

    private:
        int m_threads;
        std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
    };
    // Waits until the model has checked what was typed.
    static void settled(PasscodeLockViewModel& model)
    {
        testsupport::settle(10);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !model.isChecking(); }));
    }
};

TEST_F(PasscodeLockViewModelTest, LettersNeverStayAndTheFourthDigitUnlocks)
{
    PasscodeLockViewModel model(manager(), nullptr);
    model.setPin(QStringLiteral("2a"));
    EXPECT_EQ(model.pin(), QStringLiteral("2"));
    model.setPin(QStringLiteral("24x68"));
    settled(model);
    EXPECT_FALSE(manager().isLocked());
    EXPECT_EQ(model.pin(), QString());
    EXPECT_EQ(model.error(), QString());
}

TEST_F(PasscodeLockViewModelTest, PastingSixDigitsKeepsTheFirstFourAndSubmits)
{
    PasscodeLockViewModel model(manager(), nullptr);
    QSignalSpy shakes(&model, &PasscodeLockViewModel::shake);
    model.setPin(QStringLiteral("246899"));
    settled(model);
    EXPECT_FALSE(manager().isLocked());
    EXPECT_EQ(shakes.count(), 0);
}

TEST_F(PasscodeLockViewModelTest, ThreeDigitsDoNothingAndAWrongPinShakes)
{
    PasscodeLockViewModel model(manager(), nullptr);
    QSignalSpy shakes(&model, &PasscodeLockViewModel::shake);
    model.setPin(QStringLiteral("246"));
    EXPECT_FALSE(model.canUnlock());
    model.unlock();
    settled(model);
    EXPECT_TRUE(manager().isLocked());
    EXPECT_EQ(model.pin(), QStringLiteral("246"));

    model.setPin(QStringLiteral("1111"));
    settled(model);
    EXPECT_TRUE(manager().isLocked());
    EXPECT_EQ(model.error(), PasscodeLockViewModel::kWrongPasscode);
    EXPECT_EQ(model.pin(), QString());
    EXPECT_EQ(shakes.count(), 1);
    model.setPin(QStringLiteral("1")); // typing again clears the message
    EXPECT_EQ(model.error(), QString());
}

TEST_F(PasscodeLockViewModelTest, AfterFiveWrongPinsEachTryWaits)
{
    PasscodeLockViewModel model(manager(), nullptr);
    for (int i = 0; i < 5; ++i) {
        model.setPin(QStringLiteral("1111"));
        settled(model);
    }
    EXPECT_EQ(model.secondsToWait(), 30);
    EXPECT_EQ(model.error(), QStringLiteral("Too many wrong passcodes. Try again in 30 s."));
    // Even the right PIN waits; nothing is checked.
    model.setPin(QStringLiteral("2468"));
    settled(model);
    EXPECT_TRUE(manager().isLocked());
    EXPECT_EQ(model.pin(), QString());
    // The wait survives a new lock screen, and ends.
    PasscodeLockViewModel again(manager(), nullptr);
    EXPECT_EQ(again.secondsToWait(), 30);
    platform::Clock::advance(31 * 1000);
    again.setPin(QStringLiteral("2468"));
    settled(again);
    EXPECT_FALSE(manager().isLocked());
    EXPECT_EQ(manager().wrongAttempts(), 0);
}

TEST_F(PasscodeLockViewModelTest, APinTypedWhileTheLastOneIsCheckedIsTheNextTry)
{
    // Hashing takes a moment; a user who types on meanwhile has made another
    // try, and the fifth wrong one shows the wait at once.
    PasscodeLockViewModel model(manager(), nullptr);
    QSignalSpy shakes(&model, &PasscodeLockViewModel::shake);
    PoolHold hold;
    model.setPin(QStringLiteral("1111"));
    EXPECT_TRUE(model.isChecking());
    EXPECT_EQ(model.pin(), QString()) << "the field empties as the PIN is sent";
    model.setPin(QStringLiteral("2222"));
    EXPECT_TRUE(model.isChecking());
    hold.release();
    settled(model);
    EXPECT_EQ(manager().wrongAttempts(), 2);
    EXPECT_EQ(shakes.count(), 2);
    EXPECT_EQ(model.error(), PasscodeLockViewModel::kWrongPasscode);

    model.setPin(QStringLiteral("3333"));
    model.setPin(QStringLiteral("4444"));
    settled(model);
    model.setPin(QStringLiteral("5555"));
    settled(model);
    EXPECT_EQ(manager().wrongAttempts(), 5);
    EXPECT_EQ(model.error(), PasscodeLockViewModel::waitTextFor(30));
    manager().clearWrongAttempts();
}

TEST_F(PasscodeLockViewModelTest, AnUnreadableKeychainSaysSoAndStaysLocked)
{
    manager().setSecretBackend(
        { [] {
             return platform::Keychain::Lookup { platform::Keychain::ReadStatus::Unavailable, {} };
         },
            [](const QByteArray&) { return false; }, [] {} });
    PasscodeLockViewModel model(manager(), nullptr);
    model.setPin(QStringLiteral("2468"));
    settled(model);
    EXPECT_TRUE(manager().isLocked());
    EXPECT_TRUE(model.isKeychainUnavailable());
    EXPECT_EQ(model.error(), PasscodeLockViewModel::kKeychainUnreadable);
    EXPECT_EQ(manager().wrongAttempts(), 0); // not a wrong PIN
    model.retry();
    EXPECT_FALSE(model.isKeychainUnavailable());
    EXPECT_EQ(model.error(), QString());
}

} // namespace
