/*
 * Checks what the front-app offer tells the user: when it shows, its body and button text, and how
 * an install attempt changes them. Two tests feed FrontAppOffer from hand-made sources: the test
 * sets m_status or m_result, runs refreshNow or installNow to its end, then reads the texts back.
 * The last test uses defaultSources instead, after writing the agent's heartbeat file for them to
 * find. The steps inside a test build on each other, because the offer remembers a dismissal and
 * the last install outcome from one call to the next.
 */
#include "ui/settings/FrontAppOffer.h"

#include "platform/Clock.h"
#include "platform/EnforcerProcess.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <QCoroTask>

#include <unistd.h>

namespace {

using OfferSetup = FrontAppOffer::Setup;
using Outcome = FrontAppOffer::Outcome;

class FrontAppOfferTest : public testsupport::IsolatedHome {
protected:
    // The lambdas read the fixture's fields when they are called, so a test can change m_status or
    // m_result after the offer is built and the next refresh or install sees it.
    FrontAppOffer::Sources sources()
    {
        FrontAppOffer::Sources s;
        s.status = [this]() -> QCoro::Task<FrontAppOffer::Status> { co_return m_status; };
        s.install = [this]() -> QCoro::Task<FrontAppOffer::InstallResult> {
            ++m_installs;
            co_return m_result;
        };
        return s;
    }
    // Changes only the setup and leaves m_status.detail as it was, so a test that needs a detail
    // sets it before calling this. waitFor runs the task to its end, so the new state is in place
    // on return.
    void refresh(FrontAppOffer& offer, OfferSetup setup)
    {
        m_status.setup = setup;
        QCoro::waitFor(offer.refreshNow());
    }

    FrontAppOffer::Status m_status;
    FrontAppOffer::InstallResult m_result;
    // Counts the calls that reach the install source, to show that a refresh never installs by
    // itself.
    int m_installs = 0;
};

// Walks one offer through a series of setups. A dismissal holds only for the setup it was made in:
// closing the card at Missing does not keep it away at Disabled.
TEST_F(FrontAppOfferTest, ShownWhileTheDesktopNeedsTheUserAndAtStartOncePerSetup)
{
    FrontAppOffer offer(sources());
    // The first refresh runs with the status as constructed, which has to count as nothing to ask.
    QCoro::waitFor(offer.refreshNow());
    EXPECT_FALSE(offer.isShown()) << "nothing to ask where the desktop tells";
    EXPECT_FALSE(offer.offersAtStart());

    refresh(offer, OfferSetup::Missing);
    EXPECT_TRUE(offer.isShown());
    EXPECT_EQ(offer.buttonText(), QStringLiteral("Install the extension"));
    EXPECT_TRUE(offer.offersAtStart());
    offer.dismissAtStart();
    EXPECT_FALSE(offer.offersAtStart()) << "closed once, the start-up card stays away";
    EXPECT_TRUE(offer.isShown()) << "Settings still says so";

    // A different trouble later is worth the card again.
    refresh(offer, OfferSetup::Disabled);
    EXPECT_TRUE(offer.offersAtStart());
    EXPECT_EQ(offer.buttonText(), QStringLiteral("Turn the extension on"));

    // Where no click helps, the card only says what to do.
    for (OfferSetup setup : { OfferSetup::NextLogin, OfferSetup::ExtensionsOff, OfferSetup::OutOfDate }) {
        refresh(offer, setup);
        EXPECT_TRUE(offer.buttonText().isEmpty()) << offer.body().toStdString();
        EXPECT_FALSE(offer.body().isEmpty());
    }
    // GNOME's reason in words: a script's exception is told as what it
    // means, a sentence of GNOME's own as it stands.
    const struct {
        const char* detail;
        const char* shown;
    } reasons[] = {
        { "TypeError: global.display is undefined", "its script failed on this version of GNOME" },
        { "ReferenceError: imports is not defined", "its script failed on this version of GNOME" },
        { "Extensions are locked down by the administrator", "Extensions are locked down by the administrator" },
        { "", "with an error" },
    };
    // The detail goes in before the refresh that carries it into the body. "TypeError:
    // global.display is undefined" must come out as the plain sentence, and the check for "Error:"
    // catches both kinds of script exception if the raw text leaks through.
    for (const auto& reason : reasons) {
        m_status.detail = QString::fromUtf8(reason.detail);
        refresh(offer, OfferSetup::Failed);
        EXPECT_TRUE(offer.isFailed());
        EXPECT_TRUE(offer.body().contains(QString::fromUtf8(reason.shown))) << offer.body().toStdString();
        EXPECT_FALSE(offer.body().contains(QStringLiteral("Error:"))) << offer.body().toStdString();
    }
}

// Takes one offer through four install outcomes in turn. Each outcome has its own wording, and the
// refreshes between them set the state that the next install starts from.
TEST_F(FrontAppOfferTest, TheClickSaysTruthfullyWhatHappensAndWhen)
{
    FrontAppOffer offer(sources());
    refresh(offer, OfferSetup::Missing);

    m_result = { Outcome::Failed, QStringLiteral("Couldn't write /x: Disk full.") };
    QCoro::waitFor(offer.installNow());
    EXPECT_TRUE(offer.isFailed());
    EXPECT_TRUE(offer.body().contains(m_result.error)) << offer.body().toStdString();
    EXPECT_EQ(offer.buttonText(), QStringLiteral("Try again"));
    // The setup is still Missing here, so this refresh brings no news and must not wipe the error
    // from the failed install.
    QCoro::waitFor(offer.refreshNow());
    EXPECT_TRUE(offer.body().contains(m_result.error)) << "the same state keeps the reason on screen";

    m_result = { Outcome::NextLogin, {} };
    QCoro::waitFor(offer.installNow());
    EXPECT_FALSE(offer.isFailed());
    EXPECT_TRUE(offer.body().contains(QStringLiteral("from your next login on"))) << offer.body().toStdString();
    EXPECT_TRUE(offer.buttonText().isEmpty());
    // The agent, asked again, finds it installed for the next login.
    refresh(offer, OfferSetup::NextLogin);
    EXPECT_TRUE(offer.body().contains(QStringLiteral("checks then that it reports"))) << offer.body().toStdString();

    m_result = { Outcome::InstalledOnly, {} };
    refresh(offer, OfferSetup::Missing);
    QCoro::waitFor(offer.installNow());
    EXPECT_TRUE(offer.body().contains(QStringLiteral("then turn it on here"))) << offer.body().toStdString();

    // Running at once: the confirmation stays once the agent reports.
    m_result = { Outcome::Running, {} };
    refresh(offer, OfferSetup::Disabled);
    QCoro::waitFor(offer.installNow());
    refresh(offer, OfferSetup::Reporting);
    EXPECT_TRUE(offer.isShown());
    EXPECT_TRUE(offer.body().startsWith(QStringLiteral("Done."))) << offer.body().toStdString();
    // One install for each outcome: Failed, NextLogin, InstalledOnly and Running. The refreshes in
    // between add none.
    EXPECT_EQ(m_installs, 4);
}

// Goes through the default sources, so it covers the whole path from the heartbeat file's text to
// the words in the offer.
TEST_F(FrontAppOfferTest, TheWindowHearsTheAgentsStateFromItsHeartbeat)
{
    // An agent beating now (the test's parent process stands in for it).
    const QString path
        = platform::EnforcerProcess::supportFilePath(QString::fromLatin1(platform::EnforcerProcess::kPidFileName));
    // QSaveFile does not create missing folders, so opening it would fail in a fresh home without
    // this.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The heartbeat time is in seconds with three decimals: 1500 ms is written as 1.500.
    const double now = double(platform::Clock::now().toMSecsSinceEpoch()) / 1000.0;
    file.write(QByteArray::number(::getppid()) + '\n' + QByteArray::number(now, 'f', 3)
        + "\nfront-app-setup error Extension crashed\n");
    // QSaveFile puts the file in place only on commit, so the liveness check has to come after it.
    ASSERT_TRUE(file.commit());
    ASSERT_TRUE(platform::EnforcerProcess::isEnforcerAlive());

    FrontAppOffer offer(FrontAppOffer::defaultSources());
    QCoro::waitFor(offer.refreshNow());
    // The word "error" in the setup line becomes Failed, and the text after it becomes the reason
    // in the body.
    EXPECT_EQ(offer.setup(), OfferSetup::Failed);
    EXPECT_TRUE(offer.body().contains(QStringLiteral("Extension crashed"))) << offer.body().toStdString();
    // A failure the agent reports offers a new install, while a failed click offers "Try again".
    EXPECT_EQ(offer.buttonText(), QStringLiteral("Install the extension again"));
}

} // namespace
