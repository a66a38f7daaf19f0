#pragma once

#include "FrontAppSource.h"

#include <QByteArray>

#include <functional>

class QJsonObject;
class QLocalSocket;
class QTimer;

namespace platform {

// sway's IPC (the i3 protocol on the socket named by SWAYSOCK): window and
// workspace events tell the focused view, with its pid and app id (or X11
// class for Xwayland views), the moment it changes.
class SwayFrontApp : public FrontAppSource {
    Q_OBJECT
public:
    explicit SwayFrontApp(const QString& socketPath, QObject* parent = nullptr);

    QString name() const override { return QStringLiteral("sway"); }
    void checkOwnWindows() override;

    // Asked for the pid of an Xwayland window that sway cannot name.
    void setX11PidResolver(std::function<qint64(quint32)> resolver) { m_pidForX11Window = std::move(resolver); }

    // The socket of the session's sway, when one runs.
    static QString sessionSocket();

private:
    enum MessageType : quint32 { RunCommand = 0, Subscribe = 2, GetTree = 4 };
    void connectToSway();
    void send(quint32 type, const QByteArray& payload = {});
    void readMessages();
    void handleEvent(quint32 type, const QJsonObject& event);
    void handleTree(const QJsonObject& tree);
    static QString appIdOf(const QJsonObject& container);
    qint64 pidOf(const QJsonObject& container) const;

    QString m_socketPath;
    QLocalSocket* m_socket = nullptr;
    QTimer* m_retry = nullptr;
    QByteArray m_buffer;
    std::function<qint64(quint32)> m_pidForX11Window;
};

} // namespace platform
