#include "MacShieldWindow.h"

#include "MacShieldView.h"

#include <QCloseEvent>
#include <QColor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QScreen>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

Q_LOGGING_CATEGORY(lcShieldWindow, "com.quorvanel.MacShieldWindow")

namespace enforcement {

namespace {

    // Hands the shield's prepared icon to QML, whatever id is asked for:
    // each icon shown gets an id of its own, so none is taken from a cache.
    class IconProvider : public QQuickImageProvider {
    public:
        explicit IconProvider(std::shared_ptr<const SharedShieldIcon> icon)
            : QQuickImageProvider(QQuickImageProvider::Image)
            , m_icon(std::move(icon))
        {
        }
        QImage requestImage(const QString&, QSize* size, const QSize& requestedSize) override
        {
            const QImage icon = m_icon->image();
            if (size)
                *size = icon.size();
            if (requestedSize.isValid() && !icon.isNull() && requestedSize != icon.size())
                return icon.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            return icon;
        }

    private:
        const std::shared_ptr<const SharedShieldIcon> m_icon;
    };

    // Quitting asks every window to close, in the same way the desktop
    // does: a shield must not hold back the program's end.
    class QuitWatcher : public QObject {
    public:
        static bool quitting()
        {
            static QuitWatcher* watcher = nullptr;
            if (!watcher && QCoreApplication::instance()) {
                watcher = new QuitWatcher(QCoreApplication::instance());
                QCoreApplication::instance()->installEventFilter(watcher);
            }
            return watcher && watcher->m_quitting;
        }

    protected:
        using QObject::QObject;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit)
                m_quitting = true;
            return false;
        }

    private:
        bool m_quitting = false;
    };

} // namespace

MacShieldWindow::MacShieldWindow(QScreen* screen, MacShieldView* view, QQmlEngine* engine)
    : QQuickView(engine, nullptr)
    , m_view(view)
{
    load(screen);
}

MacShieldWindow::MacShieldWindow(QScreen* screen, const QString& appName, const QImage& appIcon,
    const QString& subtitle, std::function<void()> onClose)
    : m_view(new MacShieldView(appName, appIcon, subtitle, std::move(onClose), this))
{
    prepareEngine(engine(), m_view);
    load(screen);
}

void MacShieldWindow::prepareEngine(QQmlEngine* engine, MacShieldView* view)
{
    // Where the style kit's QML module lives.
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine->addImageProvider(MacShieldView::kIconProvider, new IconProvider(view->sharedIcon()));
}

void MacShieldWindow::load(QScreen* screen)
{
    QuitWatcher::quitting(); // watching from now on
    m_home = screen;
    // Named like the shield's title, for task switchers and window lists.
    setTitle(m_view->titleText());
    connect(m_view, &MacShieldView::appChanged, this, [this] { setTitle(m_view->titleText()); });
    setScreen(screen);
    setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Without a compositor a transparent window shows garbage behind it; the
    // shield paints its backdrop over the night ink instead.
    setColor(QColor(0x0B, 0x0D, 0x1F));
    setResizeMode(QQuickView::SizeRootObjectToView);
    setGeometry(screen->geometry());
    setInitialProperties({ { QStringLiteral("shield"), QVariant::fromValue(static_cast<QObject*>(m_view)) } });
    setSource(QUrl(QStringLiteral("qrc:/quorvanel/enforcement/ShieldView.qml")));
}

void MacShieldWindow::bringToFront()
{
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        bringToFrontOnWayland();
        return;
    }
    setGeometry(screen()->geometry());
    if (!isVisible()) {
        markAboveAndSticky(); // the property is read when the window is mapped
        show();
    }
    markAboveAndSticky();
    raise();
}

// A Wayland client can neither place nor raise its windows: a full-screen
// window asks for one output (the screen's), and only a newly mapped window
// is sure to be put in front and given the focus. Shields are shown anew
// once another program has the focus (one shield per output, so only one of
// them can hold it).
void MacShieldWindow::bringToFrontOnWayland()
{
    if (isVisible() && QGuiApplication::focusWindow())
        return;
    mapAnew();
}

void MacShieldWindow::mapAnew()
{
    if (isVisible())
        hide();
    if (m_home)
        setScreen(m_home);
    showFullScreen();
    requestActivate();
    m_shownAnew.start();
}

bool MacShieldWindow::showAnew()
{
    // A window just mapped may not be placed yet.
    constexpr qint64 kSettleMs = 1500;
    if (m_shownAnew.isValid() && m_shownAnew.elapsed() < kSettleMs)
        return false;
    mapAnew();
    return true;
}

// Qt asks the window manager to keep the window above others; the shield
// must also stay on every desktop, which Qt has no flag for. Some window
// managers ignore "sticky" but honour "all desktops" (_NET_WM_DESKTOP
// 0xFFFFFFFF): both are asked, as a property before the window is mapped and
// as requests to the root window after.
void MacShieldWindow::markAboveAndSticky()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* c = x11->connection();
    auto intern = [c](const char* name) {
        xcb_intern_atom_reply_t* r
            = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(r);
        return a;
    };
    const xcb_window_t window = xcb_window_t(winId());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t desktop = intern("_NET_WM_DESKTOP");
    constexpr quint32 kAllDesktops = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, desktop, XCB_ATOM_CARDINAL, 32, 1, &kAllDesktops);
    auto request = [&](xcb_atom_t type, std::initializer_list<quint32> data) {
        xcb_client_message_event_t ev {};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = window;
        ev.type = type;
        int i = 0;
        for (quint32 d : data)
            ev.data.data32[i++] = d;
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&ev));
    };
    const xcb_atom_t state = intern("_NET_WM_STATE");
    for (const char* name : { "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY" })
        request(state, { 1 /* add */, intern(name), 0, 1 /* from an application */ });
    request(desktop, { kAllDesktops, 1 });
    xcb_flush(c);
}

void MacShieldWindow::dismiss()
{
    hide();
    deleteLater();
}

void MacShieldWindow::closeEvent(QCloseEvent* event)
{
    if (QuitWatcher::quitting()) {
        QQuickView::closeEvent(event);
        return;
    }
    event->ignore();
    qCInfo(lcShieldWindow) << "The desktop asked to close the shield on" << screen()->name()
                           << "- it stays while its block runs";
}

void MacShieldWindow::keyPressEvent(QKeyEvent* event)
{
    // Return is the shield's default action: close it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_view->close();
        return;
    }
    QQuickView::keyPressEvent(event);
}

} // namespace enforcement
