#include "platform/UserDefaults.h"

#include "support/TestEnvironment.h"

#include <QProcess>
#include <QSignalSpy>

#include <cmath>

using platform::UserDefaults;

namespace {

class UserDefaultsTest : public testsupport::IsolatedHome
{
protected:
    UserDefaults& d = UserDefaults::standard();
};

TEST_F(UserDefaultsTest, ValuesKeepTheirTypes)
{
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    d.setBool("b", true);
    d.setInteger("i", -42);
    d.setDouble("d", 1.5);
    d.setString("s", QStringLiteral("héllo"));
    d.setData("x", QByteArray("\x00\x01\xff", 3));
    d.setDate("t", when);
    d.setStringList("l", { "a", "b" });
    d.setDoubleMap("m", { { "app", 12.5 } });

    EXPECT_EQ(d.object("b").typeId(), QMetaType::Bool);
    EXPECT_EQ(d.object("i").toLongLong(), -42);
    EXPECT_EQ(d.object("d").toDouble(), 1.5);
    EXPECT_EQ(d.object("s").toString(), QStringLiteral("héllo"));
    EXPECT_EQ(d.object("x").toByteArray(), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(d.object("t").toDateTime(), when);
    EXPECT_EQ(d.object("l").toStringList(), QStringList({ "a", "b" }));
    EXPECT_EQ(d.doubleMapForKey("m")->value("app"), 12.5);

    // A date is not a number and a number is not a date or a Boolean.
    EXPECT_FALSE(d.numberValue("t"));
    EXPECT_FALSE(d.dateForKey("d"));
    EXPECT_FALSE(d.boolValue("i"));
    EXPECT_EQ(d.boolValue("b"), true);
    EXPECT_TRUE(d.boolForKey("i"));
    EXPECT_FALSE(d.object("missing").isValid());

    d.removeObject("b");
    EXPECT_FALSE(d.contains("b"));
}

TEST_F(UserDefaultsTest, FarFutureAndBrokenDatesAreClamped)
{
    d.setDouble("n", 0);
    const QDateTime clamped = UserDefaults::clampedDate(1e300);
    EXPECT_TRUE(clamped.isValid());
    EXPECT_LE(clamped.date().year(), 9999);
    EXPECT_TRUE(UserDefaults::clampedDate(std::nan("")).isValid());
    EXPECT_TRUE(UserDefaults::clampedDate(-1e300).isValid());
}

TEST_F(UserDefaultsTest, KeepAsideSavesTheOnlyCopyBeforeAnOverwrite)
{
    d.setData("mac.blocklist.v1", "not json");
    const QString aside = d.keepAside("mac.blocklist.v1", "test");
    EXPECT_EQ(aside, QStringLiteral("mac.blocklist.v1.corrupt"));
    EXPECT_EQ(d.dataForKey(aside), QByteArray("not json"));
    // Readers meet the same bad value on every reload: it is kept once.
    EXPECT_EQ(d.keepAside("mac.blocklist.v1", "test"), aside);
    // Another bad value gets a copy of its own, as does a third one within
    // the same second.
    d.setData("mac.blocklist.v1", "also not json");
    const QString second = d.keepAside("mac.blocklist.v1", "test");
    EXPECT_NE(second, aside);
    EXPECT_EQ(d.dataForKey(second), QByteArray("also not json"));
    d.setData("mac.blocklist.v1", "third");
    const QString third = d.keepAside("mac.blocklist.v1", "test");
    EXPECT_NE(third, second);
    EXPECT_NE(third, aside);
    EXPECT_EQ(d.dataForKey(second), QByteArray("also not json"));
    EXPECT_EQ(d.dataForKey(third), QByteArray("third"));
    int copies = 0;
    for (const QString& key : d.allKeys())
        copies += key.startsWith("mac.blocklist.v1.corrupt");
    EXPECT_EQ(copies, 3);
}

TEST_F(UserDefaultsTest, WritesAnnounceTheKey)
{
    QSignalSpy spy(&d, &UserDefaults::valueChanged);
    d.setInteger("k", 1);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("k"));
}

// Two processes writing at once lose nothing, and each sees the other's values.
TEST_F(UserDefaultsTest, TwoProcessesWritingAtOnceLoseNoWrite)
{
    if (qEnvironmentVariableIsSet("QV_CHILD_WRITER")) {
        const QString prefix = qEnvironmentVariable("QV_CHILD_WRITER");
        for (int i = 0; i < 300; ++i)
            d.setInteger(QStringLiteral("%1.%2").arg(prefix).arg(i), i);
        return;
    }
    QProcess a, b;
    for (auto* p : { &a, &b }) {
        QProcessEnvironment env = testsupport::childEnvironment(home());
        env.insert("QV_CHILD_WRITER", p == &a ? "a" : "b");
        p->setProcessEnvironment(env);
        p->start(testsupport::selfExecutable(),
            { "--gtest_filter=UserDefaultsTest.TwoProcessesWritingAtOnceLoseNoWrite" });
    }
    ASSERT_TRUE(a.waitForFinished(60000));
    ASSERT_TRUE(b.waitForFinished(60000));
    EXPECT_EQ(a.exitCode(), 0);
    EXPECT_EQ(b.exitCode(), 0);
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(d.integerForKey(QStringLiteral("a.%1").arg(i)), i);
        EXPECT_EQ(d.integerForKey(QStringLiteral("b.%1").arg(i)), i);
    }
}

} // namespace
