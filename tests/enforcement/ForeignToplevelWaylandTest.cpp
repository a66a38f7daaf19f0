// The foreign-toplevel protocol against a real wlroots compositor (a
// headless sway): what is activated is reported by app id.
#include "HeadlessSway.h"

#include "platform/WlrForeignToplevelFrontApp.h"

#include "support/TestEnvironment.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using platform::FrontAppSource;
using platform::WlrForeignToplevelFrontApp;

namespace {

TEST(ForeignToplevelWaylandTest, ActivatedToplevelIsReportedByAppIdAndItsCloseEndsIt)
{
    if (QStandardPaths::findExecutable(QStringLiteral("foot")).isEmpty())
        GTEST_SKIP() << "foot is not installed";
    // Declared before source and foot, so it is destroyed after them: both are gone before the
    // compositor they talk to is stopped.
    HeadlessSway sway;
    const QString why = sway.start(1);
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const QProcessEnvironment env = sway.clientEnvironment(QProcessEnvironment::systemEnvironment());
    // The source's constructor gets no display, so this process's own environment has to name the
    // headless sway before source is built.
    for (const char* name : { "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR" })
        qputenv(name, env.value(QString::fromLatin1(name)).toLocal8Bit());

    WlrForeignToplevelFrontApp source;
    ASSERT_TRUE(source.isReady());
    EXPECT_EQ(source.frontAppId(), QString()) << "an empty desktop";
    // The spies are in place before foot starts, so its first windowOpened cannot slip by
    // unrecorded.
    QSignalSpy activated(&source, &FrontAppSource::activated);
    QSignalSpy opened(&source, &FrontAppSource::windowOpened);
    QSignalSpy deactivated(&source, &FrontAppSource::deactivated);

    QProcess foot;
    foot.setProcessEnvironment(env);
    foot.start(QStringLiteral("foot"));
    ASSERT_TRUE(foot.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return source.frontAppId() == QLatin1String("foot"); }, 15000));
    EXPECT_EQ(source.frontPid(), 0) << "the protocol names no process";
    ASSERT_FALSE(opened.isEmpty());
    EXPECT_EQ(opened.first().at(1).toString(), QStringLiteral("foot"));

    foot.kill();
    foot.waitForFinished();
    // waitForFinished only shows that the process is gone. The compositor's news of the closed
    // window reaches source through the event loop, which qWaitFor keeps running, so the app id is
    // checked after that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !deactivated.isEmpty(); }, 10000));
    EXPECT_EQ(source.frontAppId(), QString());
    qunsetenv("WAYLAND_DISPLAY");
}

} // namespace
