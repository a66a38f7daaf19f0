#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>

class MacAppState;

// View model of the delete-account sheet: the word DELETE typed in any case,
// then the current password, or for an account that signs in only through
// a provider, that provider's confirmation (which the account manager runs).
// On success the sheet closes, then `onDeleted` runs (the page's sign-out),
// then `deleting` is cleared, in that order.
class DeleteAccountViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString confirmText READ confirmText WRITE setConfirmText NOTIFY fieldsChanged)
    Q_PROPERTY(QString currentPassword READ currentPassword WRITE setCurrentPassword NOTIFY fieldsChanged)
    Q_PROPERTY(bool needsPassword READ needsPassword NOTIFY needsPasswordChanged)
    Q_PROPERTY(QString description READ description NOTIFY needsPasswordChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool deleting READ isDeleting NOTIFY deletingChanged)
    Q_PROPERTY(bool canDelete READ canDelete NOTIFY canDeleteChanged)
    // Signed out through this account state after a deletion, unless an
    // `onDeleted` action is given.
    Q_PROPERTY(QObject* appState READ appStateObject WRITE setAppStateObject NOTIFY appStateChanged)
public:
    explicit DeleteAccountViewModel(QObject* parent = nullptr);

    // Whether the typed word confirms: "delete" in any letter case, nothing
    // trimmed; the case mapping ignores the user's language.
    static bool confirmsWord(const QString& typed);
    // Whether `providerIds` leave a password to check (an account without
    // one is confirmed through its provider).
    static bool passwordConfirms(const QStringList& providerIds);

    QString confirmText() const { return m_confirmText; }
    void setConfirmText(const QString& text);
    QString currentPassword() const { return m_currentPassword; }
    void setCurrentPassword(const QString& text);
    bool needsPassword() const { return m_needsPassword; }
    QString description() const;
    QString error() const { return m_error; }
    bool isDeleting() const { return m_deleting; }
    bool canDelete() const;

    QObject* appStateObject() const;
    void setAppStateObject(QObject* state);
    // Runs after a successful deletion, once the sheet has closed.
    void setOnDeleted(std::function<void()> action) { m_onDeleted = std::move(action); }
    // Reads the sign-in methods of the account again.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void deleteAccount();

signals:
    void fieldsChanged();
    void needsPasswordChanged();
    void errorChanged();
    void deletingChanged();
    void canDeleteChanged();
    void appStateChanged();
    // The sheet closes: the first step after a successful deletion.
    void done();
    // After the sign-out, while the view model still exists.
    void deleted();

private:
    QCoro::Task<> run(QString password);
    void setError(const QString& error);
    void setDeleting(bool deleting);

    QString m_confirmText;
    QString m_currentPassword;
    QString m_error;
    bool m_needsPassword = true;
    bool m_deleting = false;
    std::function<void()> m_onDeleted;
    QPointer<MacAppState> m_appState;
};
