#pragma once

#include "platform/GnomeShellExtension.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <optional>

class QJSEngine;
class QQmlEngine;

// The offer to install GNOME Shell's extension that tells which app is in
// front, shown in the start-up card and in Settings while the desktop does
// not tell (GNOME on Wayland without the extension running). The state comes
// from the agent's heartbeat; while no agent beats, the window asks GNOME
// Shell itself. The button installs and enables the extension for this user.
class FrontAppOffer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool shown READ isShown NOTIFY changed)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString body READ body NOTIFY changed)
    // Empty when there is nothing to click.
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)
    Q_PROPERTY(bool busy READ isBusy NOTIFY changed)
    // The body says what went wrong.
    Q_PROPERTY(bool failed READ isFailed NOTIFY changed)
    Q_PROPERTY(QString closeText READ closeText CONSTANT)
public:
    using Setup = platform::GnomeShellExtension::Setup;
    using Status = platform::GnomeShellExtension::Status;
    using InstallResult = platform::GnomeShellExtension::InstallResult;
    using Outcome = platform::GnomeShellExtension::Outcome;

    struct Sources {
        std::function<QCoro::Task<Status>()> status;
        std::function<QCoro::Task<InstallResult>()> install;
    };
    static Sources defaultSources();

    // The setup the user closed the start-up card on; the card comes back
    // only for another one.
    static inline const QString kDismissedKey = QStringLiteral("frontAppOfferDismissed");
    static constexpr int kRefreshMsecs = 10000;

    static FrontAppOffer& shared();
    static FrontAppOffer* create(QQmlEngine*, QJSEngine*);
    explicit FrontAppOffer(Sources sources, QObject* parent = nullptr);
    // The gallery and tests stand in for the agent and the shell.
    void setSources(Sources sources);

    bool isShown() const;
    static QString title();
    QString body() const;
    QString buttonText() const;
    bool isBusy() const { return m_busy; }
    bool isFailed() const;
    static QString closeText();
    Setup setup() const { return m_status.setup; }

    Q_INVOKABLE void refresh();
    QCoro::Task<> refreshNow();
    Q_INVOKABLE void install();
    QCoro::Task<> installNow();

    // The start-up card: once for each setup the user has not closed it on.
    bool offersAtStart() const;
    Q_INVOKABLE void dismissAtStart();

signals:
    void changed();

private:
    Sources m_sources;
    Status m_status;
    std::optional<InstallResult> m_result;
    bool m_busy = false;
    QTimer m_refresh;
};
