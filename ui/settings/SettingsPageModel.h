#pragma once

#include "account/MacAppState.h"
#include "account/User.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

// View model of the settings page: which cards show and in what order, the
// account values the account card is built from, the passcode row, the
// personal note, the version line, which of the page's sheets is open, and
// the page's actions (legal pages, name change, the display-name repair run
// each time the page comes on screen).
//
// The passcode switch never writes the passcode store: turning it asks for
// the setup sheet, so it moves only once the sheet has changed the store.
class SettingsPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appState READ appStateObject WRITE setAppStateObject NOTIFY appStateChanged)
    Q_PROPERTY(QStringList cards READ cards NOTIFY cardsChanged)
    Q_PROPERTY(bool signedOut READ isSignedOut NOTIFY accountChanged)
    Q_PROPERTY(QString email READ email NOTIFY accountChanged)
    Q_PROPERTY(QString photoKey READ photoKey NOTIFY accountChanged)
    Q_PROPERTY(bool passcodeEnabled READ isPasscodeEnabled NOTIFY passcodeChanged)
    Q_PROPERTY(QString passcodeLine READ passcodeLine NOTIFY passcodeChanged)
    Q_PROPERTY(bool hasNote READ hasNote NOTIFY noteChanged)
    Q_PROPERTY(QString noteText READ noteText NOTIFY noteChanged)
    Q_PROPERTY(QString noteButton READ noteButton NOTIFY noteChanged)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(Sheet sheet READ sheet WRITE setSheet NOTIFY sheetChanged)
public:
    enum Sheet {
        NoSheet,
        MyWhySheet,
        PasscodeEnableSheet,
        PasscodeDisableSheet,
        ChangeEmailSheet,
        DeleteAccountSheet,
        AuthSheet
    };
    Q_ENUM(Sheet)

    static inline const QString kPrivacyPolicyAddress = QStringLiteral("https://quorvanel.app/privacy");
    static inline const QString kTermsOfUseAddress = QStringLiteral("https://quorvanel.app/terms");
    static inline const QString kPasscodeOnLine = QStringLiteral("On — Quorvanel asks for your 4-digit PIN on launch.");
    static inline const QString kPasscodeOffLine
        = QStringLiteral("Off — anyone with access to your computer can open Quorvanel.");
    static inline const QString kNoNote
        = QStringLiteral("Nothing written yet. This is the note that shows under your days on Home.");

    explicit SettingsPageModel(QObject* parent = nullptr);

    MacAppState* appState() const { return m_appState; }
    void setAppState(MacAppState* state);
    // QML hands the application's account state over as a plain object.
    QObject* appStateObject() const;
    void setAppStateObject(QObject* state);

    QStringList cards() const;
    bool isSignedOut() const { return !stateUser(); }
    QString email() const;
    QString photoKey() const;
    bool isPasscodeEnabled() const;
    QString passcodeLine() const;
    bool hasNote() const { return personalNote().has_value(); }
    // The note in typographic quotes, or the sentence that stands in for it.
    QString noteText() const;
    QString noteButton() const;
    QString versionText() const;
    // "1.2 (40)"; each missing part is "?".
    static QString versionText(const QString& version, const QString& build);

    Sheet sheet() const { return m_sheet; }
    void setSheet(Sheet sheet);

    // The switch was flipped to `on`: open the sheet that would make it so.
    Q_INVOKABLE void requestPasscode(bool on);
    Q_INVOKABLE void closeSheet() { setSheet(NoSheet); }
    Q_INVOKABLE void openPrivacyPolicy() const { openAddress(kPrivacyPolicyAddress); }
    Q_INVOKABLE void openTermsOfUse() const { openAddress(kTermsOfUseAddress); }
    Q_INVOKABLE void signOut();

    // The account card confirmed a new display name: kept here at once,
    // written to the account's record when signed in.
    Q_INVOKABLE void changeDisplayName(const QString& name);
    Q_INVOKABLE void repairDisplayNameNow() { repairDisplayName(); }
    // A signed-in record without a usable display name gets the provider's
    // or the locally saved one. True when it wrote.
    QCoro::Task<bool> repairDisplayName();

    // An address that does not form a URL is ignored.
    static void openAddress(const QString& address);

signals:
    void appStateChanged();
    void cardsChanged();
    void accountChanged();
    void passcodeChanged();
    void noteChanged();
    void sheetChanged();

private:
    const std::optional<User>& stateUser() const;
    std::optional<QString> personalNote() const;

    QPointer<MacAppState> m_appState;
    Sheet m_sheet = NoSheet;
};
