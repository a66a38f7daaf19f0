/*
 * Exercises the persistent key-value store through its shared instance: value types, copies of
 * unreadable values, change signals, recovery of a damaged database and two processes writing at
 * once. The damage tests fill a store, capture its bytes once and write broken forms of them back
 * over the file. They depend on an order: synchronize, break the file, reopen, then look at what
 * was restored and what was put aside. The two-process test starts this same executable twice on a
 * fresh home and then points the shared instance there to read the result.
 */
#include "platform/UserDefaults.h"

#include "support/TestEnvironment.h"

#include "platform/Clock.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <sys/stat.h>

using platform::UserDefaults;

namespace {

class UserDefaultsTest : public testsupport::IsolatedHome {
protected:
    // The shared instance, not one per test: a test that changes the files or the home under it
    // must call reopen() before reading again.
    UserDefaults& d = UserDefaults::standard();
};

TEST_F(UserDefaultsTest, ValuesKeepTheirTypes)
{
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    d.setBool("b", true);
    d.setInteger("i", -42);
    d.setDouble("d", 1.5);
    d.setString("s", QStringLiteral("héllo"));
    // The length is given because the first byte is zero; read as a C string the array would be
    // empty.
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
    // boolValue is strict about the stored type, while boolForKey below reads the same -42 as
    // true.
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
    // NaN compares false with both limits, so a clamp made of comparisons alone could let it
    // through.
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
    // Read again after the third copy was stored: a name reused within the second would have
    // overwritten this one.
    EXPECT_EQ(d.dataForKey(second), QByteArray("also not json"));
    EXPECT_EQ(d.dataForKey(third), QByteArray("third"));
    // Four calls met three different values, so three copies are expected; the original key lacks
    // the suffix and is not counted.
    int copies = 0;
    for (const QString& key : d.allKeys())
        copies += key.startsWith("mac.blocklist.v1.corrupt");
    EXPECT_EQ(copies, 3);
}

// A file that cannot be opened gives the same empty array as an empty one; the size check in SetUp
// rules that out for the sound bytes.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Permission bits with setuid, setgid and sticky, without the file type; -1, on failure, equals no
// real mode.
int modeOf(const QString& path)
{
    struct stat info { };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// A store damaged behind its back, as a crash or a bad disk would, in the
// ways the test knows: each takes the store's sound bytes.
struct Damage {
    // Shown in failure traces, but also compared: the tests treat "missing" differently by this
    // name.
    const char* name;
    // Returns the new contents without touching the file, so a test can call it again to get the
    // bytes it expects to find put aside.
    std::function<QByteArray(const QByteArray&)> apply;
};

// The interval test takes the first entry by index. "<missing>" is no content but a mark that
// tells damage() to delete the file.
const Damage kDamages[] = {
    { "random bytes",
        [](const QByteArray&) {
            QByteArray noise(4096, '\0');
            // The fixed seed gives the same noise on each call, which the later comparison needs.
            // The count is in 32-bit words: 4096 / 4 = 1024.
            QRandomGenerator(42).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
            return noise;
        } },
    { "cut short", [](const QByteArray& sound) { return sound.left(sound.size() / 2 + 100); } },
    { "a page overwritten",
        [](const QByteArray& sound) { return QByteArray(sound).replace(8192, 4096, QByteArray(4096, 'Z')); } },
    { "empty", [](const QByteArray&) { return QByteArray(); } },
    { "header only", [](const QByteArray& sound) { return sound.left(100); } },
    { "missing", [](const QByteArray&) { return QByteArray("<missing>"); } },
};

class DamagedStoreTest : public UserDefaultsTest {
protected:
    void SetUp() override
    {
        UserDefaultsTest::SetUp();
        path = platform::Paths::defaultsDatabase();
        folder = platform::Paths::supportDirectory();
        // A real store with some rows, to cut short.
        for (int i = 0; i < 200; ++i)
            d.setString(QStringLiteral("key%1").arg(i), QString(100, QChar(u'a' + i % 26)));
        // Only the main file is read next; rows still waiting in the -wal beside it would be
        // absent from the sound bytes.
        ASSERT_TRUE(d.synchronize());
        m_sound = fileBytes(path);
        // The overwritten page covers bytes 8192 to 12287, so the file must be longer than 12288
        // bytes for that damage to fall inside it.
        ASSERT_GT(m_sound.size(), 3 * 4096);
    }
    void damage(const Damage& how)
    {
        const QByteArray bytes = how.apply(m_sound);
        // A write-ahead log left here could be replayed over the broken file and hide the damage.
        for (const char* suffix : { "-wal", "-shm" })
            QFile::remove(path + QLatin1String(suffix));
        if (bytes == "<missing>") {
            QFile::remove(path);
            return;
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        // Modes a damaged store is found with are mended too.
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        ::chmod(QFile::encodeName(path).constData(), 0644);
    }

    QString path;
    QString folder;
    // The store as SetUp left it. Each damage starts from these bytes, so damages do not build on
    // one another and keys set later are not in them.
    QByteArray m_sound;
};

TEST_F(DamagedStoreTest, ADamagedStoreIsKeptAsideAndItsLastGoodCopyRestored)
{
    const QDateTime copied = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    for (const auto& how : kDamages) {
        SCOPED_TRACE(how.name);
        d.reopen();
        platform::Clock::setNow(copied);
        ASSERT_TRUE(d.keepLastGoodCopy());
        // The clock moves on after the copy, so a restored date equal to the first time must be
        // the copy's own and not the time of the restore.
        platform::Clock::setNow(copied.addSecs(60));
        // Changed after the copy: what a damaged store costs.
        d.setString(QStringLiteral("later"), QStringLiteral("lost"));
        ASSERT_TRUE(d.synchronize());
        damage(how);

        d.reopen();
        ASSERT_TRUE(d.isOpen());
        EXPECT_EQ(d.restoredCopyDate(), copied);
        const QString aside = d.damagedStore();
        // A deleted store leaves nothing to put aside.
        if (QLatin1String(how.name) != QLatin1String("missing")) {
            ASSERT_TRUE(aside.startsWith(path + QStringLiteral(".damaged-"))) << aside.toStdString();
            EXPECT_EQ(fileBytes(aside), how.apply(m_sound));
            QFile::remove(aside);
        }
        // The last row SetUp wrote: 199 % 26 is 17, so a hundred times 'r'.
        EXPECT_EQ(d.stringForKey(QStringLiteral("key199")), QString(100, QChar(u'a' + 199 % 26)));
        EXPECT_FALSE(d.contains(QStringLiteral("later")));
        // The restored store is a store like any other, private to the user.
        d.setString(QStringLiteral("after"), QStringLiteral("y"));
        EXPECT_EQ(d.stringForKey(QStringLiteral("after")), QStringLiteral("y"));
        // damage() left 0755 on the folder and 0644 on the file, so these modes show that
        // reopening tightened both.
        EXPECT_EQ(modeOf(folder), 0700);
        EXPECT_EQ(modeOf(path), 0600);
        EXPECT_EQ(modeOf(UserDefaults::lastGoodCopyPath()), 0600);
        // The next round copies this same store, so the extra key is taken out again.
        d.removeObject(QStringLiteral("after"));
    }
    // A sound store is left as it is.
    d.reopen();
    EXPECT_TRUE(d.damagedStore().isEmpty());
    EXPECT_FALSE(d.restoredCopyDate());
}

TEST_F(DamagedStoreTest, WithoutAGoodCopyADamagedStoreStartsAnew)
{
    const QString copy = UserDefaults::lastGoodCopyPath();
    for (const char* copyState : { "none", "damaged" }) {
        for (const auto& how : kDamages) {
            // The checks below require a damaged file to have been put aside, which a deleted
            // store cannot give.
            if (QLatin1String(how.name) == QLatin1String("missing"))
                continue;
            SCOPED_TRACE(std::string(how.name) + ", copy " + copyState);
            d.reopen();
            d.setString(QStringLiteral("before"), QStringLiteral("x"));
            ASSERT_TRUE(d.synchronize());
            // Removed after reopen(), not before, because a clean open takes a copy itself.
            QFile::remove(copy);
            if (QLatin1String(copyState) == QLatin1String("damaged")) {
                QFile file(copy);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(QByteArray(4096, 'Q'));
            }
            damage(how);

            d.reopen();
            ASSERT_TRUE(d.isOpen());
            ASSERT_FALSE(d.damagedStore().isEmpty());
            EXPECT_FALSE(d.restoredCopyDate());
            EXPECT_FALSE(d.contains(QStringLiteral("before")));
            EXPECT_TRUE(d.allKeys().isEmpty());
            QFile::remove(d.damagedStore());
            // The fresh store is not yet a good copy: the damaged copy stays
            // until the user's next change.
            if (QLatin1String(copyState) == QLatin1String("damaged")) {
                EXPECT_EQ(fileBytes(copy), QByteArray(4096, 'Q'));
            }
        }
    }
}

TEST_F(DamagedStoreTest, ACopyIsTakenOnACleanOpenAndAtMostOnceAnIntervalAfterChanges)
{
    // The clean open took a copy: an immediate request waits for the interval.
    d.reopen();
    d.setString(QStringLiteral("soon"), QStringLiteral("x"));
    // A copy made at once would contain "soon" and fail the last check; the one restored below
    // dates from the reopen above.
    d.keepLastGoodCopySoon();
    damage(kDamages[0]);
    d.reopen();
    ASSERT_TRUE(d.restoredCopyDate());
    EXPECT_TRUE(d.contains(QStringLiteral("key0")));
    EXPECT_FALSE(d.contains(QStringLiteral("soon")));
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
    // The test is also the child's program: with the variable set it writes 300 keys under its
    // prefix and returns before starting children of its own.
    if (qEnvironmentVariableIsSet("QV_CHILD_WRITER")) {
        const QString prefix = qEnvironmentVariable("QV_CHILD_WRITER");
        for (int i = 0; i < 300; ++i)
            d.setInteger(QStringLiteral("%1.%2").arg(prefix).arg(i), i);
        return;
    }
    // A home with no store yet: both create it at once, as the app and the
    // agent do on a first start, and neither may take the other's new file
    // for a damaged one.
    QTemporaryDir fresh;
    ASSERT_TRUE(fresh.isValid());
    QProcess a, b;
    // Both are started before either is waited for, so that their writes can overlap. The filter
    // must spell this test's name exactly, or the children would write nothing.
    for (auto* p : { &a, &b }) {
        QProcessEnvironment env = testsupport::childEnvironment(fresh.path());
        env.insert("QV_CHILD_WRITER", p == &a ? "a" : "b");
        p->setProcessEnvironment(env);
        p->start(
            testsupport::selfExecutable(), { "--gtest_filter=UserDefaultsTest.TwoProcessesWritingAtOnceLoseNoWrite" });
    }
    ASSERT_TRUE(a.waitForFinished(60000));
    ASSERT_TRUE(b.waitForFinished(60000));
    EXPECT_EQ(a.exitCode(), 0);
    EXPECT_EQ(b.exitCode(), 0);
    qputenv("QUORVANEL_HOME", fresh.path().toLocal8Bit());
    d.reopen();
    // Declared after the temporary folder and so run before its removal: the store has moved back
    // to the test's home by the time the folder is deleted.
    const auto restore = qScopeGuard([&] {
        qputenv("QUORVANEL_HOME", home().toLocal8Bit());
        d.reopen();
    });
    // A child that took the other's new file for a damaged one would have left it in this folder,
    // so the folder is searched as well as this instance asked.
    EXPECT_TRUE(QDir(platform::Paths::supportDirectory())
                    .entryList({ QStringLiteral("*damaged*") }, QDir::Files, QDir::NoSort)
                    .isEmpty());
    EXPECT_TRUE(d.damagedStore().isEmpty());
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(d.integerForKey(QStringLiteral("a.%1").arg(i)), i);
        EXPECT_EQ(d.integerForKey(QStringLiteral("b.%1").arg(i)), i);
    }
}

} // namespace
