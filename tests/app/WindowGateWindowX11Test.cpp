// The gate over a real window under the test's X server and window manager:
// minimising keeps the window as the user left it, closing it locks.
#include "app/WindowGate.h"

#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QRasterWindow>

using app::WindowGate;

namespace {

class WindowGateWindowX11Test : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        IsolatedHome::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server (run under scripts/with-session)";
        m_window.resize(400, 300);
        // The gate watches from before the first show, with the passcode on, so any lock would be
        // visible to the tests.
        m_gate.watchMainWindow(m_window);
        m_gate.setPasscodeEnabled(true);
        m_window.show();
        ASSERT_TRUE(testsupport::waitUntil([this] { return m_window.isExposed(); }, 10000));
    }

    // Members are destroyed in reverse order, so declaring the window first lets it outlive the
    // gate that watches it.
    QRasterWindow m_window;
    WindowGate m_gate { WindowGate::Sources {} };
};

TEST_F(WindowGateWindowX11Test, MinimisingLeavesTheWindowOpenAndClosingLocksIt)
{
    m_window.showMinimized();
    ASSERT_TRUE(testsupport::waitUntil([this] { return m_window.visibility() == QWindow::Minimized; }, 10000));
    // The pause gives a mistaken lock time to appear after the window has been reported as
    // minimised; checking at once could miss it.
    testsupport::settle(300);
    EXPECT_FALSE(m_gate.locked()) << "minimised";

    m_window.showNormal();
    ASSERT_TRUE(testsupport::waitUntil([this] { return m_window.isExposed(); }, 10000));
    EXPECT_FALSE(m_gate.locked()) << "restored";

    m_window.close();
    EXPECT_TRUE(testsupport::waitUntil([this] { return m_gate.locked(); }, 5000)) << "closed";
}

TEST_F(WindowGateWindowX11Test, ClosingWithoutAPasscodeLocksNothing)
{
    // SetUp turned the passcode on, so it is switched off before the close. The fixed pause then
    // stands in for a signal that should not come.
    m_gate.setPasscodeEnabled(false);
    m_window.close();
    testsupport::settle(200);
    EXPECT_FALSE(m_gate.locked());
}

} // namespace
