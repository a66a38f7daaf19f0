/*
 * Moves the personal note between the editor's text and the local profile. Loading copies the
 * profile's effective note for the current user into the text; saving awaits the profile's
 * hand-over with `saving` raised, then asks the sheet to close. The setters emit nothing when the
 * value is unchanged.
 */
#include "MyWhySheetModel.h"

#include "account/MacLocalProfile.h"
#include "account/UserManager.h"

#include <QLoggingCategory>
#include <QPointer>

namespace {
Q_LOGGING_CATEGORY(lcMyWhy, "com.quorvanel.MyWhySheet")
}

MyWhySheetModel::MyWhySheetModel(QObject* parent)
    : QObject(parent)
{
}

QString MyWhySheetModel::description() const
{
    return QStringLiteral("Write a short note to Future You about why you're doing this. It shows right away under "
                          "your days on Home and on Progress on this computer. If you're signed in, it saves to your "
                          "account and shows on your phone the next time that app loads the account.");
}

void MyWhySheetModel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged();
}

void MyWhySheetModel::setSaving(bool saving)
{
    if (saving == m_saving)
        return;
    m_saving = saving;
    emit savingChanged();
}

void MyWhySheetModel::load()
{
    setText(MacLocalProfile::shared().effectiveReason(UserManager::shared().currentUser()).value_or(QString()));
}

QCoro::Task<> MyWhySheetModel::saveNote()
{
    // Blocks a second hand-over while one is awaited, so a double click on save sends the note
    // once.
    if (m_saving)
        co_return;
    setSaving(true);
    // The sheet may be destroyed while the coroutine is suspended; members are touched afterwards
    // only if this guarded pointer still holds.
    QPointer<MyWhySheetModel> self(this);
    const auto error = co_await MacLocalProfile::shared().saveReason(m_text.trimmed(), UserManager::shared());
    // The note is kept here and marked pending, so the account's copy is
    // sent again later; the user is not interrupted for it.
    if (error)
        qCWarning(lcMyWhy) << "The note is kept on this computer; the account's copy failed:" << error->description();
    if (!self)
        co_return;
    emit closed();
    setSaving(false);
}
