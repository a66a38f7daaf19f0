/*
 * Shows one gallery state in a frameless window and turns it into a picture. The constructor
 * prepares the engine, then load() seeds the data, creates the QML and shows the window; grabbing
 * and item lookup work on what it loaded. Waiting is done by running the event loop in short
 * turns, so rendering and timers go on meanwhile.
 */
#include "GalleryRenderer.h"

#include "account/CloudAnalyticsSink.h"
#include "app/RoleWiring.h"
#include "enforcement/FocusRuntime.h"
#include "engine/AppBlockerBridge.h"
#include "ui/style/AppIconProvider.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>

namespace {

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Tests the condition before the clock, so one that already holds returns true without waiting.
// The limit can be overrun by about one 10 ms turn.
bool spinUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        spin(10);
    }
    return true;
}

} // namespace

void GalleryRenderer::wireServices()
{
    app::RoleWiring::installContentFilterHooks();
    app::RoleWiring::installAccountHooks();
    CloudAnalyticsSink::install(CloudAnalyticsSink::debugLog());
    enforcement::FocusRuntime::installUsageHooks();
    // Static because only its address is handed over, and it must outlive this call.
    static NoAppBlocking noBlocking;
    AppBlockerBridge::install(&noBlocking);
}

// Keeps a reference to the state, not a copy, so the state must outlive the renderer.
GalleryRenderer::GalleryRenderer(const GalleryState& state)
    : m_state(state)
    , m_view(std::make_unique<QQuickView>())
{
    m_view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    AppIconProvider::installOn(m_view->engine());
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    m_view->setColor(Qt::black);
    m_view->setFlags(Qt::Window | Qt::FramelessWindowHint);
    m_view->setTitle(state.name());
}

GalleryRenderer::~GalleryRenderer() = default;

bool GalleryRenderer::load(QString* error)
{
    if (m_state.seed)
        m_state.seed();
    // Initial properties apply when the root object is created, so they must be set before the
    // source. They are built after seeding and can draw on the seeded data.
    if (m_state.properties)
        m_view->setInitialProperties(m_state.properties(this));
    m_view->setSource(m_state.source);
    if (m_view->status() != QQuickView::Ready) {
        QStringList messages;
        for (const QQmlError& e : m_view->errors())
            messages << e.toString();
        if (error)
            *error = messages.isEmpty() ? QStringLiteral("the view did not load") : messages.join(QLatin1Char('\n'));
        return false;
    }
    m_view->resize(m_state.size);
    m_view->setMinimumSize(m_state.size);
    m_view->setMaximumSize(m_state.size);
    m_view->setPosition(0, 0);
    m_view->show();
    bool drawn = false;
    connect(m_view.get(), &QQuickWindow::frameSwapped, this, [&drawn] { drawn = true; });
    spinUntil([&] { return drawn && m_view->isExposed(); }, 5000);
    if (m_state.prepare)
        m_state.prepare(root());
    spin(m_state.settleMs);
    return true;
}

QQuickItem* GalleryRenderer::root() const { return m_view->rootObject(); }

QImage GalleryRenderer::grab() const { return m_view->grabWindow(); }

QQuickItem* GalleryRenderer::item(const QString& objectName) const
{
    // Through the visual tree: items a Repeater makes have no QObject parent
    // there.
    QList<QQuickItem*> queue { root() };
    // Breadth first, so of two items sharing a name the one nearer the root is found. Before a
    // load the root is null and so is the result.
    while (!queue.isEmpty()) {
        QQuickItem* item = queue.takeFirst();
        if (!item)
            continue;
        if (item->objectName() == objectName)
            return item;
        queue << item->childItems();
    }
    return nullptr;
}
