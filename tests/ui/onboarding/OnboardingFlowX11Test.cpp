#include "ui/onboarding/IntroOnboardingViewModel.h"

#include "OnboardingFixture.h"
#include "support/KeyboardAndAccessibility.h"
#include "support/QmlPage.h"

#include "account/MacAppState.h"
#include "account/MacOnboardingDraft.h"
#include "platform/UserDefaults.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The whole first-run flow on a real X server, used with the mouse and the
// keyboard, over the real draft, app scan, analytics and account state.
class OnboardingFlowX11Test : public OnboardingFixture {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X server (run under scripts/with-session)";
        OnboardingFixture::SetUp();
        install("steam", "Steam");
        install("firefox-esr", "Firefox ESR");
        install("gimp", "GIMP");
        m_state = std::make_unique<MacAppState>();
        // As under a screen reader, accessibility is on before the window
        // is made.
        QAccessible::setActive(true);
        m_view = testsupport::showQmlPage(QStringLiteral("qrc:/qt/qml/Quorvanel/Onboarding/OnboardingFlow.qml"),
            QSize(1100, 720), { { QStringLiteral("appState"), QVariant::fromValue(m_state.get()) } });
        ASSERT_TRUE(m_view);
    }
    void TearDown() override
    {
        m_view.reset();
        m_state.reset();
        OnboardingFixture::TearDown();
    }
    IntroOnboardingViewModel* flow() const
    {
        return m_view->rootObject()->property("flow").value<IntroOnboardingViewModel*>();
    }
    static QQuickItem* find(QQuickItem* item, const QString& name) { return testsupport::findVisible(item, name); }
    QPoint centreOf(const QString& name)
    {
        QQuickItem* item = nullptr;
        EXPECT_TRUE(testsupport::waitUntil([&] { return (item = find(m_view->rootObject(), name)) != nullptr; }, 3000))
            << name.toStdString();
        if (!item)
            return {};
        // Let the step's entrance settle so the click lands where it is drawn.
        testsupport::settle(400);
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    void click(const QString& name)
    {
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, centreOf(name));
        testsupport::settle(30);
    }
    void type(const QString& text)
    {
        for (const QChar c : text)
            QTest::keyClick(m_view.get(), c.toLatin1());
    }
    QString textOf(const QString& name)
    {
        QQuickItem* item = find(m_view->rootObject(), name);
        return item ? item->property("text").toString() : QString();
    }

    std::unique_ptr<MacAppState> m_state;
    std::unique_ptr<QQuickView> m_view;
};

TEST_F(OnboardingFlowX11Test, ANewUserWalksAllSevenStepsAndTheIntroCompletesOnce)
{
    auto& draft = MacOnboardingDraft::shared();
    EXPECT_EQ(textOf("stepCounter"), "1 / 7");
    EXPECT_EQ(find(m_view->rootObject(), "skipLink"), nullptr);

    click("pain_adult");
    click("pain_night");
    EXPECT_EQ(draft.selectedPains(), QSet<QString>({ "adult", "night" }));
    click("continueButton");

    // Hours: the slider moves by half hours with the keyboard.
    ASSERT_EQ(flow()->step(), 1);
    click("hoursSlider");
    const double before = draft.dailyHoursLost();
    QTest::keyClick(m_view.get(), Qt::Key_Right);
    testsupport::settle(30);
    EXPECT_DOUBLE_EQ(draft.dailyHoursLost(), before + 0.5);
    click("continueButton");

    // First apps: type a search, pick, and read the button.
    ASSERT_EQ(flow()->step(), 2);
    click("appSearch");
    type("ste");
    testsupport::settle(30);
    EXPECT_EQ(flow()->appSearch(), "ste");
    click("app_steam");
    EXPECT_EQ(draft.draftAppBundleIDs(), QSet<QString>({ "steam" }));
    EXPECT_EQ(textOf("continueTitle"), "Use 1 app");
    EXPECT_EQ(flow()->selectedBadge(), "1 selected");
    click("continueButton");

    // The explainer shows the picked app; going back keeps the pick.
    ASSERT_EQ(flow()->step(), 3);
    EXPECT_EQ(textOf("exampleLine"), "Steam closes instantly");
    click("backButton");
    ASSERT_EQ(flow()->step(), 2);
    EXPECT_EQ(draft.draftAppBundleIDs(), QSet<QString>({ "steam" }));
    click("continueButton");
    click("continueButton");

    // Commitment: a chip adds itself after what was typed; skipping keeps it.
    ASSERT_EQ(flow()->step(), 4);
    click("whyField");
    type("stay sharp");
    testsupport::settle(30);
    EXPECT_EQ(draft.personalWhy(), "stay sharp");
    click("chip_2");
    EXPECT_EQ(draft.personalWhy(), "stay sharp. Sleep on time");
    click("skipLink");

    // Heard about: "Other" opens a focused field that takes typing at once.
    ASSERT_EQ(flow()->step(), 5);
    click("heard_other");
    ASSERT_TRUE(testsupport::waitUntil([&] {
        QQuickItem* field = find(m_view->rootObject(), "otherField");
        return field && field->hasActiveFocus();
    }));
    type("a podcast");
    testsupport::settle(30);
    EXPECT_EQ(draft.heardAboutUsOther(), "a podcast");
    click("continueButton");

    // The plan: a double click on the last button completes once.
    ASSERT_EQ(flow()->step(), 6);
    EXPECT_EQ(textOf("continueTitle"), "See My Protection Plan");
    click("stageTile_0");
    EXPECT_EQ(flow()->selectedHouseStageIndex(), 0);
    QSignalSpy introDone(m_state.get(), &MacAppState::macIntroCompletedChanged);
    QSignalSpy completion(&draft, &MacOnboardingDraft::completionFinished);
    const QPoint last = centreOf("continueButton");
    QTest::mouseDClick(m_view.get(), Qt::LeftButton, {}, last);
    QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, last);
    ASSERT_TRUE(testsupport::waitUntil([&] { return m_state->macIntroCompleted(); }));
    EXPECT_EQ(introDone.count(), 1);
    EXPECT_EQ(platform::UserDefaults::standard().boolValue(MacAppState::kIntroCompletedKey), true);
    EXPECT_EQ(platform::UserDefaults::standard().boolValue(MacOnboardingDraft::kAppliedKey), false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return completion.count() >= 1; }, 10000));

    ASSERT_TRUE(testsupport::waitUntil([&] { return !events("mac_onboarding_completed").isEmpty(); }));
    testsupport::settle(200);
    EXPECT_EQ(completion.count(), 1);
    ASSERT_EQ(events("mac_onboarding_completed").size(), 1);
    const QJsonObject done = events("mac_onboarding_completed").first().value("properties").toObject();
    EXPECT_EQ(done.value("heard_about_us").toString(), "other: a podcast");
    EXPECT_EQ(done.value("draft_apps_count").toInt(), 1);
    EXPECT_TRUE(done.value("wants_adult_sites").toBool());
    EXPECT_EQ(events("mac_onboarding_step").size(), 9); // 7 forward, the back, and forward again
}

// Without a mouse: Tab, Space, the arrows and Enter take a new user from
// the first question to the end of the intro. Back is not there on the first
// step, neither as a Tab stop nor for a screen reader.
TEST_F(OnboardingFlowX11Test, TheKeyboardAloneWalksFromTheFirstStepToTheEnd)
{
    auto& draft = MacOnboardingDraft::shared();
    testsupport::settle(400);
    EXPECT_EQ(testsupport::findAccessible(*m_view, QAccessible::Button, QStringLiteral("Back")), nullptr);
    ASSERT_TRUE(testsupport::tabTo(*m_view, QStringLiteral("pain_adult")));
    EXPECT_TRUE(m_view->activeFocusItem()->property("visualFocus").toBool());
    QTest::keyClick(m_view.get(), Qt::Key_Space);
    // The arrows move between the cards of one question.
    QTest::keyClick(m_view.get(), Qt::Key_Down);
    ASSERT_NE(m_view->activeFocusItem()->objectName(), QStringLiteral("pain_adult"));
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    testsupport::settle(30);
    EXPECT_EQ(draft.selectedPains().size(), 2);

    QSignalSpy introDone(m_state.get(), &MacAppState::macIntroCompletedChanged);
    for (int step = 0; step < 7; ++step) {
        ASSERT_EQ(flow()->step(), step);
        if (step == 1) {
            ASSERT_TRUE(testsupport::tabTo(*m_view, QStringLiteral("hoursSlider")));
            const double before = draft.dailyHoursLost();
            QTest::keyClick(m_view.get(), Qt::Key_Right);
            testsupport::settle(30);
            EXPECT_DOUBLE_EQ(draft.dailyHoursLost(), before + 0.5);
        }
        ASSERT_TRUE(testsupport::tabTo(*m_view, QStringLiteral("continueButton"))) << "step " << step;
        QTest::keyClick(m_view.get(), Qt::Key_Return);
        testsupport::settle(450);
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return m_state->macIntroCompleted(); }));
    EXPECT_EQ(introDone.count(), 1);
}

} // namespace
