// The tray under the test's X server with trayer as the tray host: the
// program's house is embedded in trayer's panel, and a click on it opens the
// tray panel. The click is an X button event sent to the icon's window.
#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QProcess>
#include <QSize>
#include <QStandardPaths>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <optional>

namespace {

const QString kProgram = QStringLiteral(QUORVANEL_EXECUTABLE);

// Wraps an xcb connection of the test's own, separate from any Qt holds. Each query sends one
// request and blocks for its reply. A reply is heap memory that the caller must free, and it is
// null when the window has gone, which can happen at any moment because other processes own the
// windows.
class X11 {
public:
    // A null display name makes xcb take the display from DISPLAY. xcb_connect returns an object
    // even when connecting fails, so the destructor can disconnect in either case, and failure
    // shows only through ok().
    X11() { m_connection = xcb_connect(nullptr, nullptr); }
    ~X11() { xcb_disconnect(m_connection); }
    bool ok() const { return m_connection && !xcb_connection_has_error(m_connection); }

    // WM_CLASS holds two null-terminated strings, the instance and the class. Building the array
    // with an explicit length keeps both, so contains() can match either. The limit of 64 counts
    // 32-bit units, so up to 256 bytes are read. A vanished window gives an empty array.
    QByteArray wmClass(xcb_window_t window)
    {
        auto* reply = xcb_get_property_reply(m_connection,
            xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
        QByteArray value;
        if (reply) {
            value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                xcb_get_property_value_length(reply));
            free(reply);
        }
        return value;
    }
    bool viewable(xcb_window_t window)
    {
        // Viewable means that the window and all its ancestors are mapped. A window that vanished
        // gives a null reply and counts as not viewable; free() accepts that null.
        auto* reply = xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
        const bool result = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        free(reply);
        return result;
    }
    QSize size(xcb_window_t window)
    {
        auto* reply = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        // A missing reply gives an invalid QSize with width -1, which cannot equal a width that a
        // caller looks for.
        const QSize result = reply ? QSize(reply->width, reply->height) : QSize();
        free(reply);
        return result;
    }
    // The first viewable window below `top` (depth first) that `match` accepts.
    std::optional<xcb_window_t> find(xcb_window_t top, const std::function<bool(xcb_window_t)>& match)
    {
        auto* reply = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, top), nullptr);
        if (!reply)
            return std::nullopt;
        // The child list lies inside the reply, so the reply may be freed only after the loop,
        // once the recursion below has finished with it.
        const xcb_window_t* children = xcb_query_tree_children(reply);
        std::optional<xcb_window_t> result;
        for (int i = 0; i < xcb_query_tree_children_length(reply) && !result; ++i) {
            // A window is tested before its descendants, and the loop stops at the first hit.
            // `top` itself is not tested, so a search inside the tray cannot return the tray's own
            // window.
            if (viewable(children[i]) && match(children[i]))
                result = children[i];
            else
                result = find(children[i], match);
        }
        free(reply);
        return result;
    }
    // Call this only once ok() has held: a failed connection has no setup data to take a screen
    // from.
    xcb_window_t root() { return xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root; }
    void click(xcb_window_t window, QSize size)
    {
        // The release event shares the press event's struct layout, so one type serves both halves
        // of the click.
        for (uint8_t type : { uint8_t(XCB_BUTTON_PRESS), uint8_t(XCB_BUTTON_RELEASE) }) {
            xcb_button_press_event_t event {};
            event.response_type = type;
            event.detail = 1;
            event.event = window;
            event.root = root();
            event.child = XCB_NONE;
            // Coordinates are relative to the icon's window and aim at its centre: a 24 by 24 icon
            // is clicked at 12, 12.
            event.event_x = int16_t(size.width() / 2);
            event.event_y = int16_t(size.height() / 2);
            event.same_screen = 1;
            // In X the state field describes the buttons just before the event, so button 1 is up
            // for the press and already down for the release.
            event.state = type == XCB_BUTTON_RELEASE ? XCB_BUTTON_MASK_1 : 0;
            // The mask picks the receivers: clients that selected this kind of event on the
            // window. xcb copies the event while queuing the request, so a local variable is
            // enough.
            xcb_send_event(m_connection, 0, window,
                type == XCB_BUTTON_PRESS ? XCB_EVENT_MASK_BUTTON_PRESS : XCB_EVENT_MASK_BUTTON_RELEASE,
                reinterpret_cast<const char*>(&event));
        }
        // Requests wait in xcb's buffer until flushed, so the click goes out now and does not
        // depend on a later query.
        xcb_flush(m_connection);
    }

private:
    xcb_connection_t* m_connection = nullptr;
};

class TrayIconX11Test : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        IsolatedHome::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server (run under scripts/with-session)";
        if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty())
            GTEST_SKIP() << "trayer is not installed (scripts/setup installs it)";
    }
    void TearDown() override
    {
        // This also runs after a skip or a failed assertion, when either process may not have been
        // started, hence the state check. Waiting after the kill makes sure that neither process
        // is still running when the base class tears the home down.
        for (QProcess* process : { &m_program, &m_trayer }) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished();
            }
        }
        IsolatedHome::TearDown();
    }
    QProcess m_trayer;
    QProcess m_program;
};

TEST_F(TrayIconX11Test, HouseIsEmbeddedInTheTrayAndAClickOpensThePanel)
{
    X11 x;
    ASSERT_TRUE(x.ok());
    m_trayer.start(QStringLiteral("trayer"), { QStringLiteral("--edge"), QStringLiteral("top"),
        QStringLiteral("--align"), QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
        QStringLiteral("--width"), QStringLiteral("120"), QStringLiteral("--height"), QStringLiteral("28") });
    ASSERT_TRUE(m_trayer.waitForStarted());
    const auto isTrayer = [&](xcb_window_t w) { return x.wmClass(w).contains("panel"); };
    // The program is started only once the tray's panel is on screen, so a tray host is already
    // there.
    ASSERT_TRUE(testsupport::waitUntil([&] { return x.find(x.root(), isTrayer).has_value(); }, 10000));

    QProcessEnvironment env = testsupport::childEnvironment(home());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QUORVANEL_SKIP_WEBSITE_SETUP"), QStringLiteral("1"));
    m_program.setProcessEnvironment(env);
    m_program.start(kProgram, {});
    ASSERT_TRUE(m_program.waitForStarted());

    // Our icon's window, inside trayer's.
    std::optional<xcb_window_t> icon;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            // The tray is looked up afresh on every try, and the icon only below it, so a window
            // of the program elsewhere on the screen does not count as embedded.
            const auto tray = x.find(x.root(), isTrayer);
            if (tray)
                icon = x.find(*tray, [&](xcb_window_t w) { return x.wmClass(w).toLower().contains("quorvanel"); });
            return icon.has_value();
        },
        20000))
        << "the house is embedded in the tray";

    // The icon and the panel share the program's class name, so the width of 308 is what tells the
    // panel apart.
    const auto isPanel = [&](xcb_window_t w) {
        return x.wmClass(w).toLower().contains("quorvanel") && x.size(w).width() == 308;
    };
    // The panel must not be open beforehand, or finding it later would not show that the click
    // opened it.
    EXPECT_FALSE(x.find(x.root(), isPanel).has_value());
    x.click(*icon, x.size(*icon));
    EXPECT_TRUE(testsupport::waitUntil([&] { return x.find(x.root(), isPanel).has_value(); }, 10000))
        << "a click opens the panel";
}

} // namespace
