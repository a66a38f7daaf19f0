/*
 * Declares the state and actions that the tabs of the blocking page share with QML. Plain flags
 * and optionals say which sheet, overlay or alert is open, while values that depend on the
 * managers are computed in their getters and announced together through derivedChanged. A page
 * calls appear when it shows and disappear when it hides, and asks its host to close it with
 * closeRequested. The analytics and connect hooks are static, so replacing them affects every
 * instance.
 */
#pragma once

#include "engine/BlocklistApp.h"
#include "engine/MacQuickBlockSession.h"
#include "engine/MacSchedule.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <optional>

// View model of the blocking page: the state every tab shares (selected tab,
// hint, clock, which sheet or overlay is open) and the screen's own actions.
// It decides no rule: each action asks a shared manager and shows its answer.
class FocusScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool embeddedInWindow READ embeddedInWindow WRITE setEmbeddedInWindow NOTIFY embeddedInWindowChanged)
    Q_PROPERTY(int selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged)
    Q_PROPERTY(QString hint READ hintText NOTIFY hintChanged)
    Q_PROPERTY(bool hasHint READ hasHint NOTIFY hintChanged)
    Q_PROPERTY(bool isStarting READ isStarting NOTIFY isStartingChanged)
    Q_PROPERTY(QDateTime now READ now NOTIFY nowChanged)
    Q_PROPERTY(int quickBlockDefaultMinutes READ quickBlockDefaultMinutes NOTIFY quickBlockDefaultMinutesChanged)
    Q_PROPERTY(bool showActiveDetails READ showActiveDetails WRITE setShowActiveDetails NOTIFY showActiveDetailsChanged)
    Q_PROPERTY(bool showBlocklist READ showBlocklist WRITE setShowBlocklist NOTIFY showBlocklistChanged)
    Q_PROPERTY(bool showAdultOff READ showAdultOff WRITE setShowAdultOff NOTIFY showAdultOffChanged)
    Q_PROPERTY(bool showFilterHelp READ showFilterHelp WRITE setShowFilterHelp NOTIFY showFilterHelpChanged)
    Q_PROPERTY(bool showStrictWarning READ showStrictWarning WRITE setShowStrictWarning NOTIFY showStrictWarningChanged)
    Q_PROPERTY(bool showBrowseSchedules READ showBrowseSchedules WRITE setShowBrowseSchedules NOTIFY
            showBrowseSchedulesChanged)
    Q_PROPERTY(bool showNewScheduleSheet READ showNewScheduleSheet WRITE setShowNewScheduleSheet NOTIFY
            showNewScheduleSheetChanged)
    Q_PROPERTY(bool isEditingSchedule READ isEditingSchedule NOTIFY editingScheduleChanged)
    Q_PROPERTY(QString editingScheduleId READ editingScheduleId NOTIFY editingScheduleChanged)
    Q_PROPERTY(bool isAddingAppsToQuickBlock READ isAddingAppsToQuickBlock NOTIFY addAppsTargetChanged)
    Q_PROPERTY(QStringList addAppsSelection READ addAppsSelection NOTIFY addAppsTargetChanged)
    Q_PROPERTY(bool showDailyLimitAppsPicker READ showDailyLimitAppsPicker WRITE setShowDailyLimitAppsPicker NOTIFY
            showDailyLimitAppsPickerChanged)
    Q_PROPERTY(bool showLowerConfirm READ showLowerConfirm NOTIFY lowerConfirmChanged)
    Q_PROPERTY(QString lowerLimitMessage READ lowerLimitMessage NOTIFY lowerConfirmChanged)
    Q_PROPERTY(QString lockAlertTitle READ lockAlertTitle NOTIFY lockAlertChanged)
    Q_PROPERTY(QString lockAlertMessage READ lockAlertMessageText NOTIFY lockAlertChanged)
    Q_PROPERTY(bool showLockAlert READ showLockAlert NOTIFY lockAlertChanged)
    // Derived from the shared managers at `now`; refreshed every second.
    Q_PROPERTY(bool isStrictModeActive READ isStrictModeActive NOTIFY derivedChanged)
    Q_PROPERTY(QVariantList tabBadges READ tabBadges NOTIFY derivedChanged)
    Q_PROPERTY(bool isAnythingBlocking READ isAnythingBlockingNow NOTIFY derivedChanged)
    Q_PROPERTY(bool footerVisible READ footerVisible NOTIFY derivedChanged)
    Q_PROPERTY(QString startButtonTitle READ startButtonTitle NOTIFY derivedChanged)
    Q_PROPERTY(QString startButtonLabel READ startButtonLabel NOTIFY derivedChanged)
    Q_PROPERTY(QString dailyLimitPickerSubtitle READ dailyLimitPickerSubtitle NOTIFY derivedChanged)
    Q_PROPERTY(QString dailyLimitPickerLockedMessage READ dailyLimitPickerLockedMessage NOTIFY derivedChanged)
    Q_PROPERTY(QStringList dailyLimitPickerSelection READ dailyLimitPickerSelection NOTIFY derivedChanged)
    Q_PROPERTY(QStringList dailyLimitPickerLockedIds READ dailyLimitPickerLockedIds NOTIFY derivedChanged)
public:
    // The numbers are also the positions in tabTitles and tabBadges and the bounds that
    // setSelectedTab checks, so a new tab has to be added in all of these places.
    enum Tab { FocusTab = 0, SchedulesTab = 1, RulesTab = 2 };
    Q_ENUM(Tab)

    static inline const QString kQuickBlockMinutesKey = QStringLiteral("mac.quickBlock.defaultMinutes.v1");

    // Subscribes to the shared managers at once, so derived values follow them even before the
    // first appear.
    explicit FocusScreenModel(QObject* parent = nullptr);
    ~FocusScreenModel() override;

    static QStringList tabTitles();
    // The tab of an exact title ("Focus", "Schedules", "Rules"), else none.
    static std::optional<Tab> tabFromTitle(const QString& title);

    bool embeddedInWindow() const { return m_embeddedInWindow; }
    void setEmbeddedInWindow(bool embedded);
    int selectedTab() const { return m_selectedTab; }
    void setSelectedTab(int tab);
    const std::optional<QString>& hint() const { return m_hint; }
    // QML gets a plain string and cannot tell an absent hint from an empty one by it; hasHint
    // makes that difference.
    QString hintText() const { return m_hint.value_or(QString()); }
    bool hasHint() const { return m_hint.has_value(); }
    void setHint(const std::optional<QString>& hint);
    bool isStarting() const { return m_isStarting; }
    // The time of the last tick, not the present moment. Values computed at it agree with each
    // other between two ticks, while actions that need the exact time ask the clock themselves.
    QDateTime now() const { return m_now; }
    // Read from the user defaults on each call, with no copy in the model. A length written there
    // by other code therefore shows in startButtonTitle at its next refresh.
    int quickBlockDefaultMinutes() const;
    // The property has no WRITE, so QML cannot assign the length; this is for C++ callers.
    void setQuickBlockDefaultMinutes(int minutes);

    bool showActiveDetails() const { return m_showActiveDetails; }
    void setShowActiveDetails(bool show);
    bool showBlocklist() const { return m_showBlocklist; }
    void setShowBlocklist(bool show);
    bool showAdultOff() const { return m_showAdultOff; }
    void setShowAdultOff(bool show);
    bool showFilterHelp() const { return m_showFilterHelp; }
    void setShowFilterHelp(bool show);
    bool showStrictWarning() const { return m_showStrictWarning; }
    void setShowStrictWarning(bool show);
    bool showBrowseSchedules() const { return m_showBrowseSchedules; }
    void setShowBrowseSchedules(bool show);
    bool showNewScheduleSheet() const { return m_showNewScheduleSheet; }
    void setShowNewScheduleSheet(bool show);
    // A copy taken when the editor was opened, so later changes in the schedule manager do not
    // alter what is being edited.
    const std::optional<MacSchedule>& editingSchedule() const { return m_editingSchedule; }
    bool isEditingSchedule() const { return m_editingSchedule.has_value(); }
    QString editingScheduleId() const;
    void setEditingSchedule(const std::optional<MacSchedule>& schedule);
    // Like editingSchedule, this is a copy, and the optional also serves as the flag that the
    // sheet is open.
    const std::optional<MacQuickBlockSession>& addAppsTarget() const { return m_addAppsTarget; }
    bool isAddingAppsToQuickBlock() const { return m_addAppsTarget.has_value(); }
    QStringList addAppsSelection() const;
    void setAddAppsTarget(const std::optional<MacQuickBlockSession>& session);
    bool showDailyLimitAppsPicker() const { return m_showDailyLimitAppsPicker; }
    void setShowDailyLimitAppsPicker(bool show);
    bool showLowerConfirm() const { return m_showLowerConfirm; }
    // Holds a value only between askLowerLimit and the confirmation or cancellation.
    std::optional<int> pendingLowerMinutes() const { return m_pendingLowerMinutes; }
    QString lowerLimitMessage() const;
    QString lockAlertTitle() const { return m_lockAlertTitle; }
    const std::optional<QString>& lockAlertMessage() const { return m_lockAlertMessage; }
    QString lockAlertMessageText() const;
    // There is no separate flag, so the alert cannot be open without a message.
    bool showLockAlert() const { return m_lockAlertMessage.has_value(); }

    bool isStrictModeActive() const;
    QVariantList tabBadges() const;
    bool tabBadge(Tab tab) const;
    bool isAnythingBlocking(const QDateTime& at) const;
    bool isAnythingBlockingNow() const { return isAnythingBlocking(m_now); }
    // The footer belongs to the Focus tab, but a hint brings it up on the other tabs too, so an
    // answer given there can still be read. With Rules selected and no hint it is hidden.
    bool footerVisible() const { return m_selectedTab == FocusTab || m_hint.has_value(); }
    QString startButtonTitle() const;
    QString startButtonLabel() const;
    QString dailyLimitPickerSubtitle() const;
    QString dailyLimitPickerLockedMessage() const;
    QStringList dailyLimitPickerSelection() const;
    QStringList dailyLimitPickerLockedIds() const;

    // ---- actions ---------------------------------------------------------
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    // One clock step: `now` from the clock, and a schedule hint dropped once
    // no schedule holds apps any more.
    Q_INVOKABLE void tick();
    // Only emits closeRequested. The model does not hide or delete anything, and the host may
    // destroy it during this call.
    Q_INVOKABLE void closeScreen();
    // Escape: the topmost alert, sheet or overlay first, the screen last.
    Q_INVOKABLE void closeTopmost();
    // For a tab change by the user: it also clears the hint, even when the same tab is chosen
    // again.
    Q_INVOKABLE void selectTab(int tab);
    Q_INVOKABLE void showRulesTab();
    Q_INVOKABLE void clearHint() { setHint(std::nullopt); }
    // Does nothing while a start is under way, so a second press does not begin a second block.
    Q_INVOKABLE void start();
    // The awaitable form, without the isStarting test that start makes. The model must exist when
    // it is called but may be destroyed while it waits.
    QCoro::Task<> startBlocking();
    Q_INVOKABLE void enableStrictMode(int days);
    Q_INVOKABLE void dismissStrictWarning() { setShowStrictWarning(false); }
    Q_INVOKABLE void toggleActiveDetails() { setShowActiveDetails(!m_showActiveDetails); }
    Q_INVOKABLE void editSchedule(const QString& scheduleId);
    Q_INVOKABLE void addAppsToQuickBlock(const QString& sessionId);
    // Applies to the session chosen by addAppsToQuickBlock and closes the sheet in either case.
    Q_INVOKABLE void saveAddedApps(const QVariantList& apps);
    Q_INVOKABLE void closeAddApps() { setAddAppsTarget(std::nullopt); }
    Q_INVOKABLE void closeEditor();
    // To be called after a schedule is saved: it clears the hint and connects the engine if the
    // schedule blocks right away.
    void scheduleSaved(const MacSchedule& schedule);
    Q_INVOKABLE void scheduleSavedWithId(const QString& scheduleId);
    Q_INVOKABLE void saveDailyLimitApps(const QVariantList& apps);
    // The QVariantList form converts its records and ends up here, so both callers get the same
    // handling of a refusal.
    void saveDailyLimitApps(const QList<BlocklistApp>& apps);
    // The first step of lowering today's limit. It must be followed by confirmLowerLimit, which
    // applies the length, or cancelLowerLimit, which drops it.
    Q_INVOKABLE void askLowerLimit(int minutes);
    Q_INVOKABLE void confirmLowerLimit();
    Q_INVOKABLE void cancelLowerLimit();
    // Raises the alert that any tab can use; closeTopmost closes it before anything else.
    Q_INVOKABLE void showLock(const QString& title, const QString& message);
    Q_INVOKABLE void dismissLockAlert();
    // The apps the pickers list: installed first, then the ones the engine knows.
    Q_INVOKABLE static QVariantList availableApps();

    // ---- test seams ------------------------------------------------------
    // Where product analytics go; the reporter by default and when given none.
    struct Analytics {
        // minutes is empty for a block that runs until turned off, and apps is the number of
        // chosen apps, not their names.
        std::function<void(const QString& blockType, std::optional<int> minutes, int apps)> blockStarted;
        std::function<void(const QString& event, const QVariantMap& properties)> capture;
    };
    static void setAnalytics(Analytics analytics);
    // The connect that startBlocking and a saved schedule await; the engine's by default.
    static void setConnect(std::function<QCoro::Task<>()> connect);

signals:
    void embeddedInWindowChanged();
    void selectedTabChanged();
    void hintChanged();
    void isStartingChanged();
    void nowChanged();
    void quickBlockDefaultMinutesChanged();
    void showActiveDetailsChanged();
    void showBlocklistChanged();
    void showAdultOffChanged();
    void showFilterHelpChanged();
    void showStrictWarningChanged();
    void showBrowseSchedulesChanged();
    void showNewScheduleSheetChanged();
    // Covers the flag and the id together, since both come from the same optional.
    void editingScheduleChanged();
    void addAppsTargetChanged();
    void showDailyLimitAppsPickerChanged();
    // Sent for the flag and the message at once, after both members are set, so the view does not
    // pair an old length with a new question.
    void lowerConfirmChanged();
    void lockAlertChanged();
    // One signal for all derived properties: QML reads each bound getter again whenever it fires,
    // at least once a second while the page shows, so those getters have to stay cheap.
    void derivedChanged();
    // The host closes the page (the window's close action, or the sheet's dismiss).
    void closeRequested();

private:
    // Private, and the property is read-only, because only startBlocking knows when a start begins
    // and ends.
    void setStarting(bool starting);
    void setNow(const QDateTime& now);
    // Meant to run once, from the constructor. A second call would double the connections and so
    // every refresh.
    void connectManagers();
    // Static, so a connection in progress does not depend on any screen staying alive.
    static QCoro::Task<> connectEngine();

    bool m_embeddedInWindow = false;
    int m_selectedTab = FocusTab;
    std::optional<QString> m_hint;
    bool m_isStarting = false;
    // Set in the constructor, so getters have a valid time before the first tick.
    QDateTime m_now;
    bool m_showActiveDetails = false;
    bool m_showBlocklist = false;
    bool m_showAdultOff = false;
    bool m_showFilterHelp = false;
    bool m_showStrictWarning = false;
    bool m_showBrowseSchedules = false;
    bool m_showNewScheduleSheet = false;
    std::optional<MacSchedule> m_editingSchedule;
    std::optional<MacQuickBlockSession> m_addAppsTarget;
    bool m_showDailyLimitAppsPicker = false;
    bool m_showLowerConfirm = false;
    // Kept apart from m_showLowerConfirm, but the two are set and cleared together.
    std::optional<int> m_pendingLowerMinutes;
    QString m_lockAlertTitle = QStringLiteral("Locked");
    std::optional<QString> m_lockAlertMessage;
    // A direct member, so it is destroyed with the model and cannot tick into a deleted screen.
    QTimer m_clock;
};
