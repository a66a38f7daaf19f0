/*
 * Extends the focus fixture with a local account and steady motion settings for the home tests.
 * SetUp runs the base first and then starts the account side without its cloud service; TearDown
 * drops the motion override and the analytics sink before the base goes. Tests call signIn
 * afterwards to get a user with a chosen streak.
 */
#include "HomeFixture.h"

#include "account/CloudAnalyticsSink.h"
#include "account/MacLocalProfile.h"
#include "account/UserManager.h"
#include "platform/ReduceMotion.h"

#include "tests/account/WithoutCloudService.h"

#include <QUuid>

void HomeFixture::SetUp()
{
    FocusFixture::SetUp();
    accounttest::startWithoutCloudService();
    MacLocalProfile::shared().reloadFromDefaults();
    platform::ReduceMotion::shared().setOverride(false);
    testsupport::settle(20);
}

void HomeFixture::TearDown()
{
    platform::ReduceMotion::shared().setOverride(std::nullopt);
    testsupport::settle(20);
    CloudAnalyticsSink::reset();
    FocusFixture::TearDown();
}

User HomeFixture::signIn(const QDateTime& start, std::optional<qint64> floor, const QList<PastStreak>& past,
    const std::optional<QString>& reason)
{
    User user;
    user.id = QStringLiteral("local_guest_") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    user.email = QString();
    user.createdAt = start;
    user.streakStartDate = start;
    user.houseFloorDay = floor;
    user.personalReason = reason;
    user.hasCompletedOnboarding = true;
    if (!past.isEmpty())
        user.pastStreaks = past;
    // Saved first, because starting the session takes no user and has to find the stored one.
    UserManager::shared().saveLocalGuest(user);
    return UserManager::shared().startLocalGuestSession();
}

PastStreak HomeFixture::pastStreak(const QDateTime& start, const QDateTime& end)
{
    PastStreak s;
    s.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    s.startDate = start;
    s.endDate = end;
    // Counts calendar dates, not full 24 hours: 23:59 to 00:01 gives 1.
    s.days = start.daysTo(end);
    return s;
}
