#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A headless sway with two outputs and Xwayland, for tests of what the user
// sees on a wlroots desktop. sway refuses to run as root, so under root it
// runs as a temporary unprivileged user, made for the test and removed after.
class HeadlessSway {
public:
    HeadlessSway() = default;
    ~HeadlessSway();

    // Empty when sway runs; otherwise why it cannot (for GTEST_SKIP).
    QString start(int outputs = 2);
    // Environment for a client of this sway (WAYLAND_DISPLAY, SWAYSOCK,
    // DISPLAY of its Xwayland, XDG_RUNTIME_DIR), on top of `base`.
    QProcessEnvironment clientEnvironment(const QProcessEnvironment& base) const;
    QString socket() const { return m_socket; }
    // Its Xwayland lets our user in (xhost allowed it).
    bool hasX11() const;
    // Runs a sway command; true when sway accepted it.
    bool command(const QString& command) const;
    QJsonObject tree() const;

private:
    void removeUser();

    std::unique_ptr<QTemporaryDir> m_runtime;
    QProcess m_sway;
    QString m_socket, m_waylandDisplay, m_x11Display, m_user;
    bool m_madeUser = false;
};
