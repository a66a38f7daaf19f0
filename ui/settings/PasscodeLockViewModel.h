#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class MacPasscodeManager;

// View model of the lock screen: keeps only the numbers of what is typed or
// pasted (the first four), submits on the fourth, and after a wrong PIN shows
// the message, empties the field and asks the view to shake. Past five wrong
// PINs in a row each try waits longer. A keychain that cannot be read is said
// so, with a retry, and never unlocks.
class PasscodeLockViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString pin READ pin WRITE setPin NOTIFY pinChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(bool canUnlock READ canUnlock NOTIFY stateChanged)
    Q_PROPERTY(bool checking READ isChecking NOTIFY stateChanged)
    Q_PROPERTY(bool keychainUnavailable READ isKeychainUnavailable NOTIFY stateChanged)
    Q_PROPERTY(int secondsToWait READ secondsToWait NOTIFY stateChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(QString prompt READ prompt CONSTANT)
    Q_PROPERTY(QString unlockTitle READ unlockTitle CONSTANT)
    Q_PROPERTY(QString retryTitle READ retryTitle CONSTANT)
public:
    explicit PasscodeLockViewModel(QObject* parent = nullptr);
    PasscodeLockViewModel(MacPasscodeManager& manager, QObject* parent);

    static inline const QString kWrongPasscode = QStringLiteral("Wrong passcode. Try again.");
    static inline const QString kWaitLead = QStringLiteral("Too many wrong passcodes.");
    static inline const QString kKeychainUnreadable
        = QStringLiteral("The saved passcode can't be read right now, so it can't be checked.");

    static QString waitTextFor(int seconds);
    static bool isWaitText(const QString& text) { return text.startsWith(kWaitLead); }

    QString pin() const { return m_pin; }
    // Typed or pasted text: the view shows what is kept.
    void setPin(const QString& text);
    QString error() const { return m_error; }
    bool canUnlock() const;
    bool isChecking() const { return m_checking; }
    bool isKeychainUnavailable() const { return m_unavailable; }
    int secondsToWait() const;

    QString title() const { return QStringLiteral("Quorvanel is locked"); }
    QString subtitle() const { return QStringLiteral("Enter your 4-digit passcode to continue."); }
    QString prompt() const { return QStringLiteral("4-digit PIN"); }
    QString unlockTitle() const { return QStringLiteral("Unlock"); }
    QString retryTitle() const { return QStringLiteral("Retry"); }
    Q_INVOKABLE QString revealTooltip(bool revealed) const;

    // Return, the button, or the fourth digit.
    Q_INVOKABLE void unlock();
    // After "the saved passcode can't be read": reads it again.
    Q_INVOKABLE void retry();

signals:
    void pinChanged();
    void stateChanged();
    // A wrong PIN: the view shakes its PIN row.
    void shake();

private:
    void setError(const QString& error);
    QString waitText() const;

    MacPasscodeManager& m_manager;
    QString m_pin;
    QString m_error;
    bool m_checking = false;
    bool m_unavailable = false;
    QTimer m_countdown;
};
