// The lock screen on a real X server, typed at as a user types, over the real
// passcode store with the hashing strength the program uses.
#include "ui/settings/PasscodeLockViewModel.h"

#include "SettingsFixture.h"
#include "support/QmlPage.h"

#include "ui/settings/MacPasscodeManager.h"
#include "ui/settings/PasscodeRecord.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <memory>

namespace {

class PasscodeLockScreenX11Test : public SettingsFixture {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X server (run under scripts/with-session)";
        SettingsFixture::SetUp();
        auto& store = MacPasscodeManager::shared();
        store.setIterations(passcoderecord::kIterations);
        auto set = store.setPasscode(QStringLiteral("2468"));
        ASSERT_TRUE(testsupport::waitUntil([&] { return set.isFinished(); }, 30000));
        ASSERT_TRUE(set.result());
        store.setLocked(true);
        m_view = testsupport::showQmlPage(
            QStringLiteral("qrc:/qt/qml/Quorvanel/Settings/PasscodeLockScreen.qml"), QSize(900, 600));
        ASSERT_TRUE(m_view);
    }
    void TearDown() override
    {
        m_view.reset();
        MacPasscodeManager::shared().clearWrongAttempts();
        MacPasscodeManager::shared().setIterations(1000);
        SettingsFixture::TearDown();
    }
    QQuickItem* find(const QString& name) const { return testsupport::findVisible(m_view->contentItem(), name); }
    PasscodeLockViewModel* model() const
    {
        return m_view->rootObject()->property("model").value<PasscodeLockViewModel*>();
    }
    QString errorText() const
    {
        QQuickItem* line = find(QStringLiteral("errorLine"));
        return line ? line->property("text").toString() : QString();
    }

    std::unique_ptr<QQuickView> m_view;
};

TEST_F(PasscodeLockScreenX11Test, FiveWrongPinsTypedAtOnceShowTheWaitAndItsCountdown)
{
    // Keys go to the PIN field without a click first.
    QQuickItem* field = find(QStringLiteral("pinField"));
    ASSERT_TRUE(field);
    ASSERT_TRUE(testsupport::waitUntil([field] { return field->hasActiveFocus(); }));

    // Typed on without waiting for each answer: the second PIN of each pair
    // goes in while the first one is still being checked.
    const auto settled = [this] {
        return testsupport::waitUntil([this] { return !model()->isChecking() && model()->pin().isEmpty(); }, 60000);
    };
    for (const QStringList& pins : { QStringList { "1111", "2222" }, { "3333", "4444" }, { "5555" } }) {
        for (const QString& pin : pins)
            for (const QChar digit : pin)
                QTest::keyClick(m_view.get(), digit.toLatin1());
        ASSERT_TRUE(settled());
    }
    EXPECT_EQ(MacPasscodeManager::shared().wrongAttempts(), 5);
    const QString first = errorText();
    EXPECT_TRUE(PasscodeLockViewModel::isWaitText(first)) << first.toStdString();

    // The wait counts down on screen.
    ASSERT_TRUE(testsupport::waitUntil([&] { return errorText() != first; }, 3000));
    EXPECT_TRUE(PasscodeLockViewModel::isWaitText(errorText())) << errorText().toStdString();
    EXPECT_TRUE(MacPasscodeManager::shared().isLocked());
}

} // namespace
