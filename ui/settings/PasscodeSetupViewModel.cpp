/*
 * Checks what was typed in the passcode sheet and hands it to the manager. The setters filter each
 * PIN field; confirm() then follows `m_enabling`, either storing a new PIN typed twice or removing
 * the lock with the current one. `m_busy` is raised while the manager works, and the answer ends
 * in done() or in one error text.
 */
#include "PasscodeSetupViewModel.h"

#include "MacPasscodeManager.h"
#include "PasscodeLockViewModel.h"
#include "PinRule.h"

PasscodeSetupViewModel::PasscodeSetupViewModel(QObject* parent)
    : PasscodeSetupViewModel(MacPasscodeManager::shared(), true, parent)
{
}

PasscodeSetupViewModel::PasscodeSetupViewModel(MacPasscodeManager& manager, bool enabling, QObject* parent)
    : QObject(parent)
    , m_manager(manager)
    , m_enabling(enabling)
{
}

// The title, description and button text all derive from the mode, so one signal refreshes them.
// Typed PINs and the error are left as they are.
void PasscodeSetupViewModel::setEnabling(bool enabling)
{
    if (enabling == m_enabling)
        return;
    m_enabling = enabling;
    emit textsChanged();
}

QString PasscodeSetupViewModel::title() const
{
    return m_enabling ? QStringLiteral("Set a passcode") : QStringLiteral("Remove passcode");
}

QString PasscodeSetupViewModel::description() const
{
    return m_enabling ? QStringLiteral("You'll need this 4-digit PIN to unlock Quorvanel. Keep it somewhere safe — "
                                       "lose it and you'll have to reinstall.")
                      : QStringLiteral("Enter your current passcode to turn passcode lock off.");
}

QString PasscodeSetupViewModel::confirmTitle() const
{
    return m_enabling ? QStringLiteral("Enable") : QStringLiteral("Disable");
}

QString PasscodeSetupViewModel::filterDigits(const QString& text, int limit)
{
    const QString numbers = pinrule::filterPin(text);
    // filterPin has already cut the text to four, so only a smaller limit shortens it: "12a345"
    // gives "1234" with limit 6 and "12" with limit 2.
    return limit >= pinrule::kPinLength ? numbers : numbers.left(limit);
}

// With "12" kept and "12a" typed, the filtered text equals the field but not the input, so the
// signal still makes the view drop the "a".
void PasscodeSetupViewModel::setFiltered(QString& field, const QString& text)
{
    const QString clean = filterDigits(text, pinrule::kPinLength);
    // Also when the kept text is the old one: the field must drop what was refused.
    if (clean != field || clean != text) {
        field = clean;
        emit pinsChanged();
    }
}

void PasscodeSetupViewModel::setPin1(const QString& text) { setFiltered(m_pin1, text); }
void PasscodeSetupViewModel::setPin2(const QString& text) { setFiltered(m_pin2, text); }
void PasscodeSetupViewModel::setOldPin(const QString& text) { setFiltered(m_oldPin, text); }

void PasscodeSetupViewModel::setError(const QString& error)
{
    if (error == m_error)
        return;
    m_error = error;
    emit errorChanged();
}

void PasscodeSetupViewModel::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void PasscodeSetupViewModel::confirm()
{
    if (m_busy)
        return;
    // Clearing first lets the same failure notify again, since setError ignores an unchanged text.
    setError({});
    if (m_enabling) {
        // The format is checked before the repetition, so a short PIN gets the four-digit message
        // even when both fields agree.
        if (!pinrule::isValidPin(m_pin1)) {
            setError(kNotFourDigits);
            return;
        }
        if (m_pin2 != m_pin1) {
            setError(kMismatch);
            return;
        }
        setBusy(true);
        m_manager.setPasscode(m_pin1).then(this, [this](bool saved) {
            // Busy falls before done() or the error is sent, so listeners find the sheet idle
            // again. The continuation is dropped if this object is destroyed first.
            setBusy(false);
            if (saved)
                emit done();
            else
                setError(kSaveFailed);
        });
        return;
    }
    setBusy(true);
    // The current PIN is passed on without a format check; an incomplete one is left for the
    // manager to judge.
    m_manager.disablePasscode(m_oldPin).then(this, [this](MacPasscodeManager::VerifyResult result) {
        setBusy(false);
        switch (result) {
        case MacPasscodeManager::VerifyResult::Match:
            emit done();
            return;
        case MacPasscodeManager::VerifyResult::NoMatch:
            setError(kWrongPasscode);
            return;
        case MacPasscodeManager::VerifyResult::Unavailable:
            setError(PasscodeLockViewModel::kKeychainUnreadable);
            return;
        }
    });
}
