#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class MacPasscodeManager;

// View model of the sheet that turns the passcode lock on (a new PIN typed
// twice) or off (the current PIN). Every failure is one sentence above the
// buttons and keeps what was typed; success closes the sheet.
class PasscodeSetupViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool enabling READ isEnabling WRITE setEnabling NOTIFY textsChanged)
    Q_PROPERTY(QString pin1 READ pin1 WRITE setPin1 NOTIFY pinsChanged)
    Q_PROPERTY(QString pin2 READ pin2 WRITE setPin2 NOTIFY pinsChanged)
    Q_PROPERTY(QString oldPin READ oldPin WRITE setOldPin NOTIFY pinsChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
    Q_PROPERTY(QString caption READ caption CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY textsChanged)
    Q_PROPERTY(QString description READ description NOTIFY textsChanged)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY textsChanged)
public:
    explicit PasscodeSetupViewModel(QObject* parent = nullptr);
    PasscodeSetupViewModel(MacPasscodeManager& manager, bool enabling, QObject* parent);

    static inline const QString kNotFourDigits = QStringLiteral("PIN must be exactly 4 digits.");
    static inline const QString kMismatch = QStringLiteral("PINs don't match.");
    static inline const QString kSaveFailed = QStringLiteral("Couldn't save the PIN. Try again.");
    static inline const QString kWrongPasscode = QStringLiteral("Wrong passcode.");

    bool isEnabling() const { return m_enabling; }
    void setEnabling(bool enabling);
    QString pin1() const { return m_pin1; }
    void setPin1(const QString& text);
    QString pin2() const { return m_pin2; }
    void setPin2(const QString& text);
    QString oldPin() const { return m_oldPin; }
    void setOldPin(const QString& text);
    QString error() const { return m_error; }
    bool isBusy() const { return m_busy; }

    QString caption() const { return QStringLiteral("PASSCODE"); }
    QString title() const;
    QString description() const;
    QString confirmTitle() const;

    // What a PIN field keeps of typed text: numbers only, at most `limit`.
    Q_INVOKABLE static QString filterDigits(const QString& text, int limit);

    Q_INVOKABLE void confirm();

signals:
    void pinsChanged();
    void errorChanged();
    void busyChanged();
    void textsChanged();
    // Success: the sheet closes.
    void done();

private:
    void setError(const QString& error);
    void setBusy(bool busy);
    void setFiltered(QString& field, const QString& text);

    MacPasscodeManager& m_manager;
    bool m_enabling = true;
    QString m_pin1, m_pin2, m_oldPin, m_error;
    bool m_busy = false;
};
