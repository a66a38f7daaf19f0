#include "SwayFrontApp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QTimer>
#include <QtEndian>

Q_LOGGING_CATEGORY(lcSway, "com.quorvanel.SwayFrontApp")

namespace platform {
namespace {

    constexpr char kMagic[] = "i3-ipc";
    constexpr int kMagicSize = 6;
    constexpr int kHeaderSize = kMagicSize + 8;
    // Events carry the high bit; window is event 3, workspace event 0.
    constexpr quint32 kEventBit = 0x80000000u;
    constexpr quint32 kWorkspaceEvent = kEventBit | 0;
    constexpr quint32 kWindowEvent = kEventBit | 3;
    // A tree or event larger than this is not sway talking.
    constexpr quint32 kMaxPayload = 64u << 20;

    // The outputs showing a full-screen view of process `pid`.
    void collectFullScreenOutputs(const QJsonObject& node, const QString& output, qint64 pid, QStringList& out)
    {
        const QString here = node.value(QLatin1String("type")).toString() == QLatin1String("output")
            ? node.value(QLatin1String("name")).toString()
            : output;
        if (node.value(QLatin1String("pid")).toInteger() == pid
            && node.value(QLatin1String("fullscreen_mode")).toInt() == 1
            && node.value(QLatin1String("visible")).toBool() && !here.isEmpty() && !out.contains(here))
            out << here;
        for (const char* key : { "nodes", "floating_nodes" })
            for (const QJsonValue& child : node.value(QLatin1String(key)).toArray())
                collectFullScreenOutputs(child.toObject(), here, pid, out);
    }

    // The focused node of a tree, depth first through tiled and floating nodes.
    QJsonObject focusedNode(const QJsonObject& node)
    {
        if (node.value(QLatin1String("focused")).toBool())
            return node;
        for (const char* key : { "nodes", "floating_nodes" }) {
            for (const QJsonValue& child : node.value(QLatin1String(key)).toArray()) {
                const QJsonObject found = focusedNode(child.toObject());
                if (!found.isEmpty())
                    return found;
            }
        }
        return {};
    }

} // namespace

SwayFrontApp::SwayFrontApp(const QString& socketPath, QObject* parent)
    : FrontAppSource(parent)
    , m_socketPath(socketPath)
    , m_socket(new QLocalSocket(this))
    , m_retry(new QTimer(this))
{
    m_retry->setSingleShot(true);
    m_retry->setInterval(2000);
    connect(m_retry, &QTimer::timeout, this, &SwayFrontApp::connectToSway);
    connect(m_socket, &QLocalSocket::readyRead, this, &SwayFrontApp::readMessages);
    connect(m_socket, &QLocalSocket::connected, this, [this] {
        m_buffer.clear();
        send(Subscribe, R"(["window","workspace"])");
        send(GetTree);
    });
    connect(m_socket, &QLocalSocket::disconnected, this, [this] {
        setReady(false);
        reportFront(0, {});
        m_retry->start();
    });
    connect(m_socket, &QLocalSocket::errorOccurred, this, [this](QLocalSocket::LocalSocketError error) {
        if (m_socket->state() == QLocalSocket::UnconnectedState && !m_retry->isActive()) {
            qCDebug(lcSway) << "sway IPC unreachable:" << error;
            m_retry->start();
        }
    });
    connectToSway();
    // sway answers at once: a caller can ask isReady() and the front app
    // right after construction.
    if (m_socket->waitForConnected(1000)) {
        QElapsedTimer waited;
        waited.start();
        while (!isReady() && m_socket->state() == QLocalSocket::ConnectedState && waited.elapsed() < 2000)
            m_socket->waitForReadyRead(100);
    }
}

QString SwayFrontApp::sessionSocket() { return qEnvironmentVariable("SWAYSOCK"); }

void SwayFrontApp::checkOwnWindows()
{
    if (isReady())
        send(GetTree);
}

void SwayFrontApp::connectToSway()
{
    if (m_socket->state() != QLocalSocket::UnconnectedState)
        return;
    m_socket->connectToServer(m_socketPath);
}

void SwayFrontApp::send(quint32 type, const QByteArray& payload)
{
    QByteArray message(kMagic, kMagicSize);
    quint32 header[2] = { quint32(payload.size()), type };
    // The protocol uses the host's byte order.
    message.append(reinterpret_cast<const char*>(header), sizeof(header));
    message.append(payload);
    m_socket->write(message);
    m_socket->flush();
}

void SwayFrontApp::readMessages()
{
    m_buffer.append(m_socket->readAll());
    while (m_buffer.size() >= kHeaderSize) {
        if (!m_buffer.startsWith(kMagic)) {
            qCWarning(lcSway) << "sway IPC sent a malformed message; reconnecting";
            m_socket->abort();
            return;
        }
        quint32 header[2];
        memcpy(header, m_buffer.constData() + kMagicSize, sizeof(header));
        const quint32 size = header[0], type = header[1];
        if (size > kMaxPayload) {
            qCWarning(lcSway) << "sway IPC message too large; reconnecting";
            m_socket->abort();
            return;
        }
        if (quint32(m_buffer.size() - kHeaderSize) < size)
            return;
        const QJsonObject body = QJsonDocument::fromJson(m_buffer.mid(kHeaderSize, int(size))).object();
        m_buffer.remove(0, kHeaderSize + int(size));
        if (type == Subscribe) {
            const bool ok = body.value(QLatin1String("success")).toBool();
            if (!ok)
                qCWarning(lcSway) << "sway refused our subscription to window events";
            setReady(ok);
        } else if (type == GetTree) {
            handleTree(body);
        } else if (type & kEventBit) {
            handleEvent(type, body);
        }
    }
}

QString SwayFrontApp::appIdOf(const QJsonObject& container)
{
    const QString appId = container.value(QLatin1String("app_id")).toString();
    if (!appId.isEmpty())
        return appId;
    // Xwayland views have no app id; their X class stands in.
    return container.value(QLatin1String("window_properties")).toObject().value(QLatin1String("class")).toString();
}

qint64 SwayFrontApp::pidOf(const QJsonObject& container) const
{
    const qint64 pid = container.value(QLatin1String("pid")).toInteger();
    if (pid > 0 || !m_pidForX11Window)
        return pid;
    // sway knows an Xwayland window's pid only from _NET_WM_PID, which old
    // toolkits leave out; the X server knows its client.
    const qint64 window = container.value(QLatin1String("window")).toInteger();
    return window > 0 ? m_pidForX11Window(quint32(window)) : 0;
}

void SwayFrontApp::handleEvent(quint32 type, const QJsonObject& event)
{
    const QString change = event.value(QLatin1String("change")).toString();
    if (type == kWindowEvent) {
        const QJsonObject container = event.value(QLatin1String("container")).toObject();
        const qint64 pid = pidOf(container);
        if (change == QLatin1String("new")) {
            reportOpened(pid, appIdOf(container));
            return;
        }
        if (change == QLatin1String("focus")) {
            reportFront(pid, appIdOf(container));
            return;
        }
        // A closed view may leave nothing focused, which sway tells by no
        // event of its own: ask what has the focus now. A view moved, or
        // put in or out of full screen, may be one of ours.
        if (change == QLatin1String("close") || change == QLatin1String("move")
            || change == QLatin1String("fullscreen_mode") || change == QLatin1String("floating"))
            send(GetTree);
        return;
    }
    // Switching to an empty workspace focuses no view; a switch or a
    // workspace moved to another output may hide our windows.
    if (type == kWorkspaceEvent)
        send(GetTree);
}

void SwayFrontApp::handleTree(const QJsonObject& tree)
{
    const QJsonObject focused = focusedNode(tree);
    const QString type = focused.value(QLatin1String("type")).toString();
    if (type == QLatin1String("con") || type == QLatin1String("floating_con"))
        reportFront(pidOf(focused), appIdOf(focused));
    else
        reportFront(0, {});
    QStringList outputs;
    collectFullScreenOutputs(tree, {}, QCoreApplication::applicationPid(), outputs);
    emit ownFullScreenOutputs(outputs);
}

} // namespace platform
