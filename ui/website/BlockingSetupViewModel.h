#pragma once

#include "FilterPoll.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// View model of the window gate's website-blocking step: asks for the filter
// once when shown, watches it every two seconds and, the first time it is
// seen active, shows the done page and continues 0.9 s later. The only
// other way on is "Continue without website blocking", offered only where
// this computer or this copy cannot install the filter at all; a user who
// could install it but closes the password prompt stays here.
class BlockingSetupViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool showSteps READ showSteps NOTIFY showStepsChanged)
    Q_PROPERTY(bool showDone READ showDone NOTIFY stateChanged)
    Q_PROPERTY(bool isWorking READ isWorking NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(bool showError READ showError NOTIFY stateChanged)
    Q_PROPERTY(bool showAllowButton READ showAllowButton NOTIFY stateChanged)
    Q_PROPERTY(bool showLocationBlock READ showLocationBlock NOTIFY stateChanged)
    Q_PROPERTY(QString locationNote READ locationNote NOTIFY stateChanged)
    Q_PROPERTY(QString locationButtonTitle READ locationButtonTitle NOTIFY stateChanged)
    Q_PROPERTY(QString causeText READ causeText NOTIFY stateChanged)
    Q_PROPERTY(bool showCause READ showCause NOTIFY stateChanged)
    Q_PROPERTY(bool showContinueWithout READ showContinueWithout NOTIFY stateChanged)
    Q_PROPERTY(QString continueWithoutTitle READ continueWithoutTitle CONSTANT)
    Q_PROPERTY(QString eyebrow READ eyebrow CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString explanation READ explanation NOTIFY stateChanged)
    Q_PROPERTY(QStringList steps READ steps NOTIFY stateChanged)
    Q_PROPERTY(bool asksForPassword READ asksForPassword NOTIFY stateChanged)
    Q_PROPERTY(QString promptPurpose READ promptPurpose NOTIFY stateChanged)
    Q_PROPERTY(QString allowTitle READ allowTitle CONSTANT)
    Q_PROPERTY(QString busyText READ busyText NOTIFY stateChanged)
    Q_PROPERTY(QString doneTitle READ doneTitle CONSTANT)
    Q_PROPERTY(QString doneText READ doneText CONSTANT)
    Q_PROPERTY(QString continueTitle READ continueTitle CONSTANT)
public:
    static constexpr int kContinueDelayMs = 900;
    static inline const QString kResumeKey = QStringLiteral("mac.resume.blockingSetup");

    explicit BlockingSetupViewModel(QObject* parent = nullptr);

    bool showSteps() const { return m_showSteps; }
    bool showDone() const;
    bool isWorking() const;
    QString errorText() const;
    bool showError() const { return !errorText().isEmpty(); }
    bool showAllowButton() const { return offersAllow(); }
    bool showLocationBlock() const { return offersLocation(); }
    QString locationNote() const;
    QString locationButtonTitle() const { return currentLocationButtonTitle(); }
    QString causeText() const { return currentCause(); }
    bool showCause() const { return !causeText().isEmpty(); }
    bool showContinueWithout() const;
    // The button that brings the installed copy up, for where this copy runs.
    static QString currentLocationButtonTitle();

    // What the step and the permission sheet both say and offer.
    // Why the filter cannot be installed here, and what would fix it.
    static QString currentCause();
    // "Allow website blocking" can work here: no cause, or only the missing
    // password agent, which the user may start and try again.
    static bool offersAllow();
    // A copy elsewhere than the installed one, with a way to the installed one.
    static bool offersLocation();
    // What "Allow website blocking" runs: the filter manager's repair.
    static void startRepair();
    // Opens the installed program (a build folder's run) or moves this copy.
    static void openLocation();
    bool hasAdvanced() const { return m_didAdvance; }
    bool isPolling() const { return m_poll.isRunning(); }
    // Tests set the poll's pace, so a look they count is one they caused.
    void setPollIntervalMs(int ms) { m_poll.setIntervalMs(ms); }

    static QString eyebrow() { return QStringLiteral("TURN ON BLOCKING"); }
    static QString title() { return QStringLiteral("Turn on Quorvanel's website filter."); }
    static QString explanation();
    // The steps of the repair the filter needs now.
    static QStringList steps();
    // The repair comes with the administrator's password prompt.
    static bool asksForPassword();
    // What the pictured prompt says the password is for.
    static QString promptPurpose();
    static QString allowTitle() { return QStringLiteral("Allow website blocking"); }
    static QString busyText();
    static QString doneTitle() { return QStringLiteral("Website blocking is on"); }
    static QString doneText()
    {
        return QStringLiteral("Quorvanel can now block websites in every browser, including private windows.");
    }
    static QString continueTitle() { return QStringLiteral("Continue"); }
    static QString relaunchTitle();
    // Names the folder the copy goes to.
    static QString moveTitle();
    static QString continueWithoutTitle() { return QStringLiteral("Continue without website blocking"); }

    // The screen came on screen / went away.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    Q_INVOKABLE void allowWebsiteBlocking();
    Q_INVOKABLE void moveToApplications();
    // Remembers the cause and leaves the step; nothing without a cause.
    Q_INVOKABLE void continueWithoutFilter();
    // "Continue" on the done page.
    Q_INVOKABLE void continueNow();

Q_SIGNALS:
    void showStepsChanged();
    void stateChanged();
    // The gate's continue action: called by "Continue" and once more by the
    // timed continuation; the gate only sets a flag, so a second call is
    // harmless.
    void continueRequested();

private:
    void advance();

    FilterPoll m_poll;
    bool m_showSteps = true;
    bool m_didAdvance = false;
    bool m_shown = false;
};
