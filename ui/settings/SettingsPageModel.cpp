/*
 * Feeds the settings page from shared services and the app state it is given. Signals from the
 * season, the passcode manager, the local profile and the user manager are passed on as the page's
 * own change signals, and the getters read their source afresh each time instead of caching.
 * Account data comes from the app state's user, while the note prefers the user manager's. Actions
 * either open a sheet or are handed on to the service that owns the data.
 */
#include "SettingsPageModel.h"

#include "MacPasscodeManager.h"

#include "account/MacAppState.h"
#include "account/MacLocalProfile.h"
#include "account/UserManager.h"
#include "ui/style/WinterTheme.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QVariantMap>

namespace {

// stateUser() returns a reference, so without an app state it needs an empty user that outlives
// the call.
const std::optional<User> kNoUser;

QString orQuestionMark(const QString& text) { return text.isEmpty() ? QStringLiteral("?") : text; }

// The name upload outlives the page: the card has handed the name over and
// nothing waits for the answer.
QVariantMap displayNameField(const QString& name)
{
    QVariantMap fields;
    fields.insert(QStringLiteral("displayName"), name);
    return fields;
}

// Taken by value: the coroutine keeps its own copy, while a reference to the caller's string could
// dangle once the upload suspends.
QCoro::Task<> uploadDisplayName(QString name)
{
    co_await UserManager::shared().updateUserFields(displayNameField(name));
}

} // namespace

SettingsPageModel::SettingsPageModel(QObject* parent)
    : QObject(parent)
{
    connect(&WinterTheme::shared(), &WinterTheme::inSeasonChanged, this, &SettingsPageModel::cardsChanged);
    connect(&MacPasscodeManager::shared(), &MacPasscodeManager::isPasscodeEnabledChanged, this,
        &SettingsPageModel::passcodeChanged);
    auto& profile = MacLocalProfile::shared();
    // The note shown depends on the local text, its pending state and the user, so a change of any
    // of them refreshes it.
    connect(&profile, &MacLocalProfile::localReasonChanged, this, &SettingsPageModel::noteChanged);
    connect(&profile, &MacLocalProfile::hasPendingSyncChanged, this, &SettingsPageModel::noteChanged);
    connect(&UserManager::shared(), &UserManager::currentUserChanged, this, &SettingsPageModel::noteChanged);
}

void SettingsPageModel::setAppState(MacAppState* state)
{
    if (state == m_appState)
        return;
    // Without this the previous state would go on refreshing the page after being replaced.
    if (m_appState)
        disconnect(m_appState, nullptr, this, nullptr);
    m_appState = state;
    if (state) {
        connect(state, &MacAppState::currentUserChanged, this, &SettingsPageModel::accountChanged);
        connect(state, &MacAppState::currentUserChanged, this, &SettingsPageModel::noteChanged);
    }
    // Sent for a null state too, so the page falls back to its signed-out values.
    emit appStateChanged();
    emit accountChanged();
    emit noteChanged();
}

QObject* SettingsPageModel::appStateObject() const { return m_appState; }

// An object of another type casts to null and so clears the state.
void SettingsPageModel::setAppStateObject(QObject* state) { setAppState(qobject_cast<MacAppState*>(state)); }

const std::optional<User>& SettingsPageModel::stateUser() const
{
    return m_appState ? m_appState->currentUser() : kNoUser;
}

QStringList SettingsPageModel::cards() const
{
    // The page shows the cards in this order; the seasonal one takes second place in season and
    // leaves no gap otherwise.
    QStringList cards { QStringLiteral("ACCOUNT") };
    if (WinterTheme::shared().isInSeason())
        cards << QStringLiteral("SEASONAL");
    cards << QStringLiteral("SECURITY") << QStringLiteral("MY WHY") << QStringLiteral("HELP")
          << QStringLiteral("ABOUT");
    return cards;
}

QString SettingsPageModel::email() const
{
    const auto& user = stateUser();
    return user ? user->email : QString();
}

QString SettingsPageModel::photoKey() const
{
    const auto& user = stateUser();
    // A user whose id is absent or empty gets the same key as no user at all, so the result is
    // never empty.
    if (!user || !user->id || user->id->isEmpty())
        return QStringLiteral("signed-out");
    return *user->id;
}

bool SettingsPageModel::isPasscodeEnabled() const { return MacPasscodeManager::shared().isPasscodeEnabled(); }

QString SettingsPageModel::passcodeLine() const { return isPasscodeEnabled() ? kPasscodeOnLine : kPasscodeOffLine; }

std::optional<QString> SettingsPageModel::personalNote() const
{
    // The app state's user is only the fallback for when the user manager has none.
    const auto& managerUser = UserManager::shared().currentUser();
    return MacLocalProfile::shared().effectiveReason(managerUser ? managerUser : stateUser());
}

QString SettingsPageModel::noteText() const
{
    const auto note = personalNote();
    return note ? QStringLiteral("“") + *note + QStringLiteral("”") : kNoNote;
}

QString SettingsPageModel::noteButton() const
{
    return hasNote() ? QStringLiteral("Edit") : QStringLiteral("Write your why");
}

QString SettingsPageModel::versionText() const
{
    // There may be no application object, in which case the build stays an invalid variant and is
    // shown as "?".
    const QVariant build
        = QCoreApplication::instance() ? QCoreApplication::instance()->property("buildNumber") : QVariant();
    return versionText(QCoreApplication::applicationVersion(),
        build.metaType() == QMetaType::fromType<QString>() ? build.toString() : QString());
}

QString SettingsPageModel::versionText(const QString& version, const QString& build)
{
    // Version "2.1" with an empty build gives "2.1 (?)".
    return orQuestionMark(version) + QStringLiteral(" (") + orQuestionMark(build) + QStringLiteral(")");
}

void SettingsPageModel::setSheet(Sheet sheet)
{
    if (sheet == m_sheet)
        return;
    m_sheet = sheet;
    emit sheetChanged();
}

// Only opens the matching sheet. The switch follows the manager's flag, so cancelling the sheet
// leaves the passcode as it was.
void SettingsPageModel::requestPasscode(bool on) { setSheet(on ? PasscodeEnableSheet : PasscodeDisableSheet); }

void SettingsPageModel::signOut()
{
    if (m_appState)
        m_appState->signOut();
}

void SettingsPageModel::changeDisplayName(const QString& name)
{
    // The local copy is saved first and without needing a user; the upload follows only when the
    // app state has one.
    UserManager::shared().saveLocalDisplayName(name);
    if (stateUser())
        uploadDisplayName(name);
}

// Writes a resolved name to the account when its own is missing or does not survive cleaning. The
// result is true only if a write was made and succeeded; having nothing to repair gives false.
QCoro::Task<bool> SettingsPageModel::repairDisplayName()
{
    if (!stateUser())
        co_return false;
    auto& manager = UserManager::shared();
    const auto& managerUser = manager.currentUser();
    // `managerUser` refers to the manager's own user, so it is read here, before the coroutine
    // suspends and that user can change.
    if (UserManager::cleanDisplayName(managerUser ? managerUser->displayName : std::nullopt))
        co_return false;
    const auto name = manager.resolvedDisplayName();
    // With no name to offer, nothing is written.
    if (!name)
        co_return false;
    // A failed write is not shown: the next showing of the page tries again.
    const auto error = co_await manager.updateUserFields(displayNameField(*name));
    co_return !error;
}

void SettingsPageModel::openAddress(const QString& address)
{
    // Strict mode rejects a malformed address instead of repairing it. Text such as "help/page"
    // parses as a relative URL, so the scheme check is what stops it.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return;
    QDesktopServices::openUrl(url);
}
