#pragma once

#include "AppStateLink.h"

#include "account/User.h"
#include "engine/BlocklistApp.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class MacAppState;

// View model of the home screen: the streak, the house and its crossfade, the
// next-house line, the note and the blocking button. It decides no blocking
// rule: it asks the engine what is blocked at `now` and words the answer.
class HomeViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appState READ appStateObject WRITE setAppStateObject NOTIFY appStateChanged)
    Q_PROPERTY(bool hasHostAction READ hasHostAction WRITE setHasHostAction NOTIFY hasHostActionChanged)
    Q_PROPERTY(QDateTime now READ now NOTIFY nowChanged)
    Q_PROPERTY(int streakDays READ streakDays NOTIFY derivedChanged)
    Q_PROPERTY(QString nextHouseText READ nextHouseText NOTIFY derivedChanged)
    Q_PROPERTY(QString quote READ quote NOTIFY derivedChanged)
    Q_PROPERTY(bool isBlockingActive READ isBlockingActive NOTIFY derivedChanged)
    Q_PROPERTY(QString blockingTargetsText READ blockingTargetsText NOTIFY derivedChanged)
    Q_PROPERTY(QString blockingUntilText READ blockingUntilText NOTIFY derivedChanged)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY derivedChanged)
    Q_PROPERTY(QString buttonAccessibleName READ buttonAccessibleName NOTIFY derivedChanged)
    Q_PROPERTY(QVariantList blockedIcons READ blockedIcons NOTIFY derivedChanged)
    Q_PROPERTY(bool showsShieldPicture READ showsShieldPicture NOTIFY derivedChanged)
    Q_PROPERTY(QString baseImage READ baseImage NOTIFY houseChanged)
    Q_PROPERTY(QString fadeImage READ fadeImage NOTIFY houseChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(bool showFocus READ showFocus WRITE setShowFocus NOTIFY showFocusChanged)
public:
    static constexpr int kCrossfadeCommitMsecs = 620;
    static constexpr int kMaxIcons = 3;

    explicit HomeViewModel(QObject* parent = nullptr);
    ~HomeViewModel() override;

    QObject* appStateObject() const;
    void setAppStateObject(QObject* state);
    void setAppState(MacAppState* state);
    bool hasHostAction() const { return m_hasHostAction; }
    void setHasHostAction(bool has);
    QDateTime now() const { return m_now; }

    int streakDays() const;
    QString nextHouseText() const;
    QString quote() const;
    std::optional<QString> effectiveReason() const;
    bool isBlockingActive() const;
    QString blockingTargetsText() const;
    QString blockingUntilText() const;
    QString buttonText() const;
    QString buttonAccessibleName() const;
    QList<BlocklistApp> blockedApps() const;
    QVariantList blockedIcons() const;
    bool showsShieldPicture() const;

    QString baseImage() const { return m_baseImage; }
    // Empty while no crossfade runs.
    QString fadeImage() const { return m_fadeImage.value_or(QString()); }
    bool reduceMotion() const;
    bool showFocus() const { return m_showFocus; }
    void setShowFocus(bool show);

    // The seasonal picture for a stage name at `now`, as the house shows it.
    Q_INVOKABLE QString seasonalImage(const QString& name) const;
    // The halo's stage (0 to 4) of a plain stage name.
    Q_INVOKABLE int stageOf(const QString& name) const;

    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    // One clock step: `now` from the clock; a changed streak starts the
    // crossfade and refreshes the shield's days.
    Q_INVOKABLE void tick();
    Q_INVOKABLE void openBlocking();
    void updateHouseImage(bool animated);

signals:
    void appStateChanged();
    void hasHostActionChanged();
    void nowChanged();
    void derivedChanged();
    void houseChanged();
    void reduceMotionChanged();
    void showFocusChanged();
    // The host's open-blocking action (the window's blocking page).
    void openBlockingRequested();

private:
    std::optional<User> currentUserRecord() const;
    void followChanges();
    void noteMaybeChanged();

    AppStateLink m_appState;
    bool m_hasHostAction = false;
    QDateTime m_now;
    QString m_baseImage;
    std::optional<QString> m_fadeImage;
    bool m_showFocus = false;
    bool m_shown = false;
    int m_lastStreak = 0;
    QString m_lastNote;
    QTimer m_clock;
    QMetaObject::Connection m_quickBlockObserver;
};
