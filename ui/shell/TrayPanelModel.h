#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class MacAppState;
class MacPasscodeManager;
class QTimer;

// View model of the tray panel: the streak and its house, the running block
// or the quick-block buttons, the protection rows and the hint. Every rule
// is the engine's; the panel shows its answers. While the passcode lock is
// on, changing anything from the panel asks for the passcode first.
class TrayPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appState READ appStateObject WRITE setAppStateObject NOTIFY changed)
    Q_PROPERTY(int houseDays READ houseDays NOTIFY changed)
    Q_PROPERTY(QString daysCleanText READ daysCleanText NOTIFY changed)
    Q_PROPERTY(QString nextHouseText READ nextHouseText NOTIFY changed)
    Q_PROPERTY(QString houseImageName READ houseImageName NOTIFY changed)
    Q_PROPERTY(bool blockingActive READ blockingActive NOTIFY changed)
    Q_PROPERTY(QString statusBadgeText READ statusBadgeText NOTIFY changed)
    Q_PROPERTY(QString statusSubtitle READ statusSubtitle NOTIFY changed)
    Q_PROPERTY(QStringList blockedAppNames READ blockedAppNames NOTIFY changed)
    // The same apps' desktop ids, for their icons.
    Q_PROPERTY(QStringList blockedAppIds READ blockedAppIds NOTIFY changed)
    Q_PROPERTY(bool hasAppsToBlock READ hasAppsToBlock NOTIFY changed)
    Q_PROPERTY(QString appsCountText READ appsCountText NOTIFY changed)
    Q_PROPERTY(QVariantList quickBlockOptions READ quickBlockOptions CONSTANT)
    Q_PROPERTY(bool appBlockingOn READ appBlockingOn NOTIFY changed)
    Q_PROPERTY(AdultState adultState READ adultState NOTIFY changed)
    Q_PROPERTY(QString adultStatusText READ adultStatusText NOTIFY changed)
    Q_PROPERTY(bool strictModeActive READ strictModeActive NOTIFY changed)
    Q_PROPERTY(QString strictModeText READ strictModeText NOTIFY changed)
    Q_PROPERTY(QString blockHint READ blockHint NOTIFY blockHintChanged)
    Q_PROPERTY(bool passcodeRequired READ passcodeRequired WRITE setPasscodeRequired NOTIFY passcodeRequiredChanged)
    Q_PROPERTY(bool awaitingPasscode READ awaitingPasscode NOTIFY awaitingPasscodeChanged)
    Q_PROPERTY(bool checkingPasscode READ checkingPasscode NOTIFY passcodeStateChanged)
    Q_PROPERTY(QString passcodeError READ passcodeError NOTIFY passcodeStateChanged)
    Q_PROPERTY(bool ticking READ ticking WRITE setTicking NOTIFY tickingChanged)
public:
    // The adult-sites row: Checking… until the filter's state is known.
    enum class AdultState { Off, Checking, Active, NeedsFix, TurningOff };
    Q_ENUM(AdultState)

    struct Sources {
        // The passcode store that checks the PIN; the application's own
        // when none is given.
        MacPasscodeManager* passcode = nullptr;
    };

    explicit TrayPanelModel(QObject* parent = nullptr);
    TrayPanelModel(Sources sources, QObject* parent = nullptr);

    QObject* appStateObject() const;
    void setAppStateObject(QObject* state);

    int houseDays() const { return m_houseDays; }
    QString daysCleanText() const;
    QString nextHouseText() const;
    QString houseImageName() const { return m_houseImageName; }
    bool blockingActive() const { return m_blockingActive; }
    QString statusBadgeText() const { return m_statusBadgeText; }
    QString statusSubtitle() const { return m_statusSubtitle; }
    QStringList blockedAppNames() const { return m_blockedAppNames; }
    QStringList blockedAppIds() const { return m_blockedAppIds; }
    bool hasAppsToBlock() const { return m_hasAppsToBlock; }
    QString appsCountText() const { return m_appsCountText; }
    static QVariantList quickBlockOptions();
    static QString quickBlockLabel(int minutes);
    bool appBlockingOn() const { return m_appBlockingOn; }
    AdultState adultState() const { return m_adultState; }
    QString adultStatusText() const { return m_adultStatusText; }
    bool strictModeActive() const { return m_strictModeActive; }
    QString strictModeText() const { return m_strictModeText; }
    QString blockHint() const { return m_blockHint.value_or(QString()); }
    bool passcodeRequired() const { return m_passcodeRequired; }
    void setPasscodeRequired(bool value);
    bool awaitingPasscode() const { return m_pending != nullptr; }
    bool checkingPasscode() const { return m_checkingPasscode; }
    QString passcodeError() const { return m_passcodeError; }
    bool ticking() const;
    void setTicking(bool value);

    // Texts of the header and the status card for the values given.
    static int houseDaysFor(const QDateTime& streakStart, std::optional<qint64> floorDay, const QDateTime& now);
    static QString daysCleanTextFor(int houseDays);
    static QString nextHouseTextFor(int houseDays);
    static QString statusBadgeTextFor(const std::optional<QDateTime>& endDate, const QDateTime& now);
    static QString statusSubtitleFor(const std::optional<QDateTime>& endDate, const QDateTime& now);

    Q_INVOKABLE void quickBlock(int minutes);
    Q_INVOKABLE void setAppBlocking(bool on);
    Q_INVOKABLE void openQuickBlockInMainWindow();
    Q_INVOKABLE void openMainWindow();
    Q_INVOKABLE void fixFilter();
    // Answers the passcode prompt: the right PIN runs the waiting change,
    // a wrong one changes nothing and counts towards the store's wait, as
    // on the lock screen. The answer comes later: hashing takes a moment.
    Q_INVOKABLE void submitPasscode(const QString& pin);
    Q_INVOKABLE void cancelPasscode();
    Q_INVOKABLE void refresh();
    // Each time the panel comes on screen.
    Q_INVOKABLE void panelShown();

signals:
    void changed();
    void blockHintChanged();
    void passcodeRequiredChanged();
    void awaitingPasscodeChanged();
    void passcodeStateChanged();
    void tickingChanged();
    // The main window should come to the front.
    void mainWindowRequested();

private:
    void guarded(std::function<void()> change);
    void setPasscodeState(bool checking, const QString& error);
    void showPasscodeWait();
    void setBlockHint(const std::optional<QString>& hint);
    void runQuickBlock(int minutes);
    void runSetAppBlocking(bool on);

    Sources m_sources;
    QPointer<MacAppState> m_appState;
    QTimer* m_ticker = nullptr;
    int m_houseDays = 0;
    QString m_houseImageName;
    bool m_blockingActive = false;
    QString m_statusBadgeText;
    QString m_statusSubtitle;
    QStringList m_blockedAppNames;
    QStringList m_blockedAppIds;
    bool m_hasAppsToBlock = false;
    QString m_appsCountText;
    bool m_appBlockingOn = false;
    AdultState m_adultState = AdultState::Off;
    QString m_adultStatusText;
    bool m_strictModeActive = false;
    QString m_strictModeText;
    std::optional<QString> m_blockHint;
    bool m_passcodeRequired = false;
    std::unique_ptr<std::function<void()>> m_pending;
    bool m_checkingPasscode = false;
    QString m_passcodeError;
};
