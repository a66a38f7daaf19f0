#pragma once

#include "FilterPoll.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// View model of the sheet that guides the user through allowing website
// blocking: the same steps as the setup screen, a two-second watch of the
// filter, and once it is active a success state that closes the sheet 0.9 s
// later. Every way out clears the filter manager's request for the sheet, so
// the main window does not bring it back by itself.
class FilterPermissionSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool succeeded READ succeeded NOTIFY succeededChanged)
    Q_PROPERTY(bool isWorking READ isWorking NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(bool showError READ showError NOTIFY stateChanged)
    Q_PROPERTY(bool showAllowButton READ showAllowButton NOTIFY stateChanged)
    Q_PROPERTY(bool asksForPassword READ asksForPassword NOTIFY stateChanged)
    Q_PROPERTY(QString promptPurpose READ promptPurpose NOTIFY stateChanged)
    Q_PROPERTY(bool showLocationBlock READ showLocationBlock NOTIFY stateChanged)
    Q_PROPERTY(QString locationNote READ locationNote NOTIFY stateChanged)
    Q_PROPERTY(QString locationButtonTitle READ locationButtonTitle NOTIFY stateChanged)
    Q_PROPERTY(QString causeText READ causeText NOTIFY stateChanged)
    Q_PROPERTY(bool showCause READ showCause NOTIFY stateChanged)
    // The manager asks for the sheet (an installation that failed wanted it).
    Q_PROPERTY(bool requested READ requested NOTIFY requestedChanged)
    Q_PROPERTY(QString eyebrow READ eyebrow CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QStringList steps READ steps NOTIFY stateChanged)
    Q_PROPERTY(QString allowTitle READ allowTitle CONSTANT)
    Q_PROPERTY(QString successTitle READ successTitle CONSTANT)
public:
    static constexpr int kCloseDelayMs = 900;

    explicit FilterPermissionSheetModel(QObject* parent = nullptr);

    bool succeeded() const { return m_succeeded; }
    bool isWorking() const;
    QString errorText() const;
    bool showError() const { return !errorText().isEmpty(); }
    bool showAllowButton() const;
    bool asksForPassword() const;
    QString promptPurpose() const;
    bool showLocationBlock() const;
    QString locationNote() const;
    QString locationButtonTitle() const;
    QString causeText() const;
    bool showCause() const { return !causeText().isEmpty(); }
    bool requested() const;
    bool isPolling() const { return m_poll.isRunning(); }

    static QString eyebrow() { return QStringLiteral("ALLOW WEBSITE BLOCKING"); }
    static QString title();
    static QStringList steps();
    static QString allowTitle();
    static QString successTitle();

    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    // The administrator prompt is this desktop's approval: the sheet asks
    // for it again, where another system would send the user to a switch.
    Q_INVOKABLE void allowWebsiteBlocking();
    Q_INVOKABLE void moveToApplications();
    // "Close", Escape, and the end of the success state.
    Q_INVOKABLE void close();

Q_SIGNALS:
    void succeededChanged();
    void stateChanged();
    void requestedChanged();
    void closeRequested();

private:
    void succeed();

    FilterPoll m_poll;
    bool m_succeeded = false;
};
