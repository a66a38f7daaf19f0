/*
 * Turns typed text into unlock attempts and the manager's answers into what the lock screen shows.
 * A fourth number in setPin calls unlock, which takes the PIN out of the field, refuses it during
 * a waiting time and otherwise has the manager verify it. Only a match lifts the lock. The waiting
 * time belongs to the manager; the one-second timer here just refreshes its text, and `m_checking`
 * keeps attempts one at a time.
 */
#include "PasscodeLockViewModel.h"

#include "MacPasscodeManager.h"
#include "PinRule.h"

#include "platform/Clock.h"

PasscodeLockViewModel::PasscodeLockViewModel(QObject* parent)
    : PasscodeLockViewModel(MacPasscodeManager::shared(), parent)
{
}

PasscodeLockViewModel::PasscodeLockViewModel(MacPasscodeManager& manager, QObject* parent)
    : QObject(parent)
    , m_manager(manager)
{
    // The waiting time counts down on screen; when it is over the message goes.
    m_countdown.setInterval(1000);
    connect(&m_countdown, &QTimer::timeout, this, [this] {
        if (secondsToWait() == 0) {
            m_countdown.stop();
            // The end of the wait removes only the wait text; a wrong-PIN or unreadable-keychain
            // message does not depend on time and stays.
            if (m_error != kWrongPasscode && !m_unavailable)
                m_error.clear();
        } else {
            m_error = waitText();
        }
        emit stateChanged();
    });
    // A waiting time may already be running when the screen is created, so the message and the
    // timer start with it.
    if (secondsToWait() > 0) {
        m_error = waitText();
        m_countdown.start();
    }
}

QString PasscodeLockViewModel::revealTooltip(bool revealed) const
{
    return revealed ? QStringLiteral("Hide passcode") : QStringLiteral("Show passcode");
}

int PasscodeLockViewModel::secondsToWait() const { return m_manager.secondsToWait(); }

QString PasscodeLockViewModel::waitTextFor(int seconds)
{
    // 30 gives "Too many wrong passcodes. Try again in 30 s."; isWaitText recognises the text by
    // its lead, which must therefore come first.
    return kWaitLead + QStringLiteral(" Try again in %1 s.").arg(seconds);
}

QString PasscodeLockViewModel::waitText() const { return waitTextFor(secondsToWait()); }

bool PasscodeLockViewModel::canUnlock() const
{
    return pinrule::characterCount(m_pin) == pinrule::kPinLength && !m_checking && secondsToWait() == 0;
}

void PasscodeLockViewModel::setError(const QString& error)
{
    if (error == m_error)
        return;
    m_error = error;
    emit stateChanged();
}

void PasscodeLockViewModel::setPin(const QString& text)
{
    const QString clean = pinrule::filterPin(text);
    const bool changed = clean != m_pin;
    m_pin = clean;
    // Also when the kept text is the old one: the field must drop what was refused.
    if (changed || clean != text)
        emit pinChanged();
    // Emitted even when the PIN is unchanged or empty, because `canUnlock` is derived from it and
    // notifies through this signal.
    emit stateChanged();
    // Emptying the field keeps the message. unlock() empties it too, and a view that writes the
    // empty text back must not wipe the error.
    if (clean.isEmpty())
        return;
    if (!m_unavailable && secondsToWait() == 0)
        setError({});
    if (pinrule::characterCount(clean) == pinrule::kPinLength)
        unlock();
}

void PasscodeLockViewModel::unlock()
{
    // During a check the PIN stays in the field, where the wrong-PIN branch below finds it and
    // submits it.
    if (pinrule::characterCount(m_pin) != pinrule::kPinLength || m_checking)
        return;
    // The field empties as the PIN goes off to be checked, so what is typed
    // while the check runs is the next try, not lost when the answer comes.
    const QString pin = m_pin;
    m_pin.clear();
    emit pinChanged();
    // A PIN entered during the wait is dropped without being verified, so it does not count as
    // another wrong attempt.
    if (secondsToWait() > 0) {
        setError(waitText());
        m_countdown.start();
        return;
    }
    m_checking = true;
    emit stateChanged();
    // The continuation runs in this object's thread and is dropped if the object is destroyed
    // first, which makes capturing `this` possible.
    m_manager.verify(pin).then(this, [this](MacPasscodeManager::VerifyResult result) {
        m_checking = false;
        switch (result) {
        case MacPasscodeManager::VerifyResult::Match:
            m_pin.clear();
            emit pinChanged();
            m_manager.clearWrongAttempts();
            m_unavailable = false;
            m_error.clear();
            emit stateChanged();
            // Comes last, so whoever reacts to the unlocking finds the PIN, the error and the
            // attempt count already reset.
            m_manager.setLocked(false);
            return;
        case MacPasscodeManager::VerifyResult::NoMatch:
            // Must precede secondsToWait(), since this attempt may be the one that starts a wait.
            // If it does, the unlock() at the end of this branch drops a PIN typed meanwhile and
            // keeps the wait text.
            m_manager.recordWrongAttempt();
            m_error = secondsToWait() > 0 ? waitText() : kWrongPasscode;
            if (secondsToWait() > 0)
                m_countdown.start();
            emit stateChanged();
            emit shake();
            // A whole PIN typed meanwhile is the next try.
            unlock();
            return;
        case MacPasscodeManager::VerifyResult::Unavailable:
            m_pin.clear();
            emit pinChanged();
            m_unavailable = true;
            m_error = kKeychainUnreadable;
            emit stateChanged();
            return;
        }
    });
}

void PasscodeLockViewModel::retry()
{
    m_unavailable = false;
    m_error.clear();
    emit stateChanged();
}
