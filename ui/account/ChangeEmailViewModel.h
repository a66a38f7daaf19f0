#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

// View model of the change-e-mail sheet: the user confirms who they are with
// the account's current address and the password, then the authentication
// service mails a link to the new address and changes it once the link is
// followed. Neither field is trimmed or judged here; the service's own
// sentence is shown when it refuses.
class ChangeEmailViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString newEmail READ newEmail WRITE setNewEmail NOTIFY fieldsChanged)
    Q_PROPERTY(QString currentPassword READ currentPassword WRITE setCurrentPassword NOTIFY fieldsChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool working READ isWorking NOTIFY workingChanged)
    Q_PROPERTY(bool canUpdate READ canUpdate NOTIFY canUpdateChanged)
public:
    static inline const QString kNoSignedInUser = QStringLiteral("No signed-in user.");

    explicit ChangeEmailViewModel(QObject* parent = nullptr);

    QString newEmail() const { return m_newEmail; }
    void setNewEmail(const QString& text);
    QString currentPassword() const { return m_currentPassword; }
    void setCurrentPassword(const QString& text);
    QString error() const { return m_error; }
    bool isWorking() const { return m_working; }
    bool canUpdate() const { return !m_working && !m_newEmail.isEmpty() && !m_currentPassword.isEmpty(); }

    Q_INVOKABLE void update();

signals:
    void fieldsChanged();
    void errorChanged();
    void workingChanged();
    void canUpdateChanged();
    // Success: the sheet closes (before `working` is cleared).
    void done();

private:
    QCoro::Task<> run(QString newEmail, QString password);
    void setError(const QString& error);
    void setWorking(bool working);

    QString m_newEmail;
    QString m_currentPassword;
    QString m_error;
    bool m_working = false;
};
