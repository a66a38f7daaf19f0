#include "platform/Clock.h"
#include "platform/FileLock.h"
#include "platform/JsonDate.h"
#include "platform/Keychain.h"
#include "platform/Paths.h"

#include "support/TestEnvironment.h"

#include <QFileInfo>
#include <QProcess>

#include <fcntl.h>
#include <sys/stat.h>

using namespace platform;

namespace {

class PlatformTest : public testsupport::IsolatedHome
{
};

TEST_F(PlatformTest, EveryPathLivesUnderQuorvanelHome)
{
    for (const QString& p : { Paths::configDirectory(), Paths::supportDirectory(), Paths::appGroupContainer(),
             Paths::keychainDirectory(), Paths::runtimeDirectory(), Paths::defaultsDatabase() })
        EXPECT_TRUE(p.startsWith(home())) << p.toStdString();
    EXPECT_TRUE(Paths::appGroupContainer().endsWith("/group.com.quorvanel.shared"));
}

TEST_F(PlatformTest, ClockCanBeFrozenAndAdvanced)
{
    const QDateTime t = QDateTime::fromSecsSinceEpoch(1'000'000'000);
    Clock::setNow(t);
    EXPECT_EQ(Clock::now(), t);
    Clock::advance(1500);
    EXPECT_EQ(Clock::now(), t.addMSecs(1500));
    EXPECT_EQ(Clock::msecsUntil(t.addSecs(10)), 8500);
    EXPECT_EQ(Clock::msecsUntil(t), 0);
    EXPECT_EQ(Clock::msecsUntil(t.addYears(500)), INT_MAX);
}

TEST_F(PlatformTest, JsonDatesCountFrom2001)
{
    const QDateTime ref = QDateTime::fromSecsSinceEpoch(978307200, Qt::UTC);
    EXPECT_EQ(JsonDate::toReferenceSeconds(ref), 0.0);
    EXPECT_EQ(JsonDate::fromJson(QJsonValue(60.0)), ref.addSecs(60));
    EXPECT_FALSE(JsonDate::fromJson(QJsonValue("60")));
    EXPECT_TRUE(JsonDate::fromJson(QJsonValue(1e300))->isValid());
}

TEST_F(PlatformTest, FileKeychainKeepsItemsPrivate)
{
    ASSERT_EQ(Keychain::backend(), Keychain::Backend::File);
    EXPECT_FALSE(Keychain::read("svc", "acct"));
    ASSERT_TRUE(Keychain::write("svc", "acct", QByteArray(8, '\x01')));
    EXPECT_EQ(Keychain::read("svc", "acct"), QByteArray(8, '\x01'));
    auto mode = [](const QString& path) {
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        return st.st_mode & 07777;
    };
    EXPECT_EQ(mode(Keychain::itemPath("svc", "acct")), 0600u);
    EXPECT_EQ(mode(Paths::keychainDirectory()), 0700u);
    // Path-like account names stay inside the folder.
    EXPECT_TRUE(Keychain::itemPath("../..", "../../etc/passwd").startsWith(Paths::keychainDirectory() + "/"));
    EXPECT_TRUE(Keychain::remove("svc", "acct"));
    EXPECT_FALSE(Keychain::read("svc", "acct"));
}

TEST_F(PlatformTest, FileLockIsExclusiveAcrossProcessesAndNotInherited)
{
    const QString path = home() + "/test.lock";
    if (qEnvironmentVariableIsSet("QV_LOCK_CHILD")) {
        FileLock lock(qEnvironmentVariable("QV_LOCK_CHILD"));
        std::exit(lock.tryLock() == FileLock::Result::Busy ? 3 : 4);
    }
    FileLock lock(path);
    ASSERT_EQ(lock.tryLock(), FileLock::Result::Acquired);
    EXPECT_TRUE(fcntl(lock.fileDescriptor(), F_GETFD) & FD_CLOEXEC);

    auto childResult = [&] {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QV_LOCK_CHILD", path);
        p.setProcessEnvironment(env);
        p.start(testsupport::selfExecutable(),
            { "--gtest_filter=PlatformTest.FileLockIsExclusiveAcrossProcessesAndNotInherited" });
        p.waitForFinished(30000);
        return p.exitCode();
    };
    EXPECT_EQ(childResult(), 3);
    lock.unlock();
    EXPECT_EQ(childResult(), 4);

    FileLock broken(home() + "/missing-folder/x.lock");
    EXPECT_EQ(broken.tryLock(), FileLock::Result::Failed);
    EXPECT_FALSE(broken.errorString().isEmpty());
}

} // namespace
