/*
 * Supplies the help sheet's questions and answers and keeps track of which of them are open.
 * items() builds the fixed list, itemList() repackages it for QML, and toggle() uses its length to
 * check a position. A question is known only by its place in that list, so the order in items()
 * gives the numbers in m_expanded their meaning. The list is built anew on each call; only the
 * open positions are kept in the object.
 */
#include "HelpFAQModel.h"

#include <QVariantMap>

#ifndef QV_SUPPORT_EMAIL
// Used only when the build does not define its own value. A replacement has to be a quoted string
// literal, because QStringLiteral builds the string at compile time.
#define QV_SUPPORT_EMAIL "support@trevanholt.com"
#endif

HelpFAQModel::HelpFAQModel(QObject* parent)
    : QObject(parent)
{
}

// The contact answer in items() takes the address from here too, so the two cannot differ.
QString HelpFAQModel::supportAddress() { return QStringLiteral(QV_SUPPORT_EMAIL); }

// The order here is the order of the positions that toggle() and isOpen() take. A new question
// needs only a new entry, since both the QML list and the range check are derived from this one.
QList<HelpFAQModel::Item> HelpFAQModel::items()
{
    // Neighbouring literals are joined with nothing between them, so each piece needs its own
    // trailing space. Figures such as the Strict Mode lengths and the 4-digit PIN are plain text
    // and have to be changed by hand when the features change. The last answer is put together at
    // run time because the address comes from a function.
    return {
        { QStringLiteral("What does Quorvanel actually do?"),
            QStringLiteral("Quorvanel helps you stay off the apps and sites that pull you in. Pick what to block, "
                           "and Quorvanel stops you from opening them — all the time, on a schedule, or after a "
                           "daily time limit.") },
        { QStringLiteral("How does app blocking work on Linux?"),
            QStringLiteral("Linux has no system switch that locks an app for you, so Quorvanel watches which apps "
                           "start and come to the front and closes blocked apps the moment they do. A small "
                           "background blocker keeps doing this while the window is closed or Quorvanel has quit. "
                           "Websites are blocked by a network filter that runs on your computer.") },
        { QStringLiteral("How do I choose which apps to block?"),
            QStringLiteral("Open the blocking page (from Home, or by clicking the status pill in the top bar) and "
                           "choose what to block. You'll see every installed app — click an app to add it to your "
                           "blocklist. Use folders to group apps (Social, Games, etc.) and toggle whole folders on "
                           "or off at once.") },
        { QStringLiteral("How do I block at specific times?"),
            QStringLiteral("On the blocking page, open the Schedules tab and create a Schedule. Pick start and end "
                           "hours and the days of the week. You can start from a preset (Work Time, Sleep Mode, "
                           "Weekend Detox…) or build one from scratch. Schedules turn protection on automatically "
                           "during the window and off outside it.") },
        { QStringLiteral("What happens when I try to open a blocked app?"),
            QStringLiteral("Quorvanel immediately closes the app and covers your screen with a shield. You can't "
                           "click through. The app stays locked until the schedule ends, your daily limit resets, "
                           "or you turn protection off yourself.") },
        { QStringLiteral("What is Strict Mode?"),
            QStringLiteral("Strict Mode locks your blocks for a set amount of time you choose when turning it on — "
                           "1, 3, 7, 14, or 30 days. Once you start, there is no cancel button. Pick the length "
                           "carefully.") },
        { QStringLiteral("What's a Streak?"),
            QStringLiteral("Your streak is how many days in a row you've kept protection on without a break. It "
                           "grows a house on the Home page and is broken down on the Progress page. It resets if "
                           "you disable protection outside a scheduled window.") },
        { QStringLiteral("What's My Why?"),
            QStringLiteral("A short personal note to Future You about why you're doing this. Quorvanel shows it on "
                           "the Home page and on the shield that covers a blocked app. Write or edit it in "
                           "Settings → My Why.") },
        { QStringLiteral("Is my data private?"),
            QStringLiteral("Your app usage numbers stay on this computer — they never leave it. Your account "
                           "record (email, name, streak, your My Why note and past streaks) is stored in "
                           "Quorvanel's cloud database when you sign in, and only on this computer when you use "
                           "Quorvanel as a guest. When this copy of Quorvanel is set up for product analytics, it "
                           "also sends events about how the app is used (for example, that a block started). Full "
                           "details in Settings → Privacy Policy.") },
        { QStringLiteral("Can I set a passcode so others can't change my blocks?"),
            QStringLiteral("Yes. In Settings → Security, turn on Passcode lock and pick a 4-digit PIN. Quorvanel "
                           "asks for it every time it starts, and again after you close the window, "
                           "lock the screen or the computer sleeps. The PIN is kept in your keyring, or in a "
                           "private file only you can read when no keyring runs.") },
        { QStringLiteral("I have a question that's not here. How do I contact support?"),
            QStringLiteral("Email ") + supportAddress()
                + QStringLiteral(" — we read every message and reply as fast as we can.") },
    };
}

// Turns each item into a map, since Item is a plain struct without properties QML could read. The
// keys "q" and "a" are the names QML has to use.
QVariantList HelpFAQModel::itemList() const
{
    QVariantList list;
    // The list returned by items() is a temporary, which the range-for keeps alive until the loop
    // ends, so the reference stays valid.
    for (const Item& item : items())
        list << QVariantMap { { QStringLiteral("q"), item.q }, { QStringLiteral("a"), item.a } };
    return list;
}

// Opens a closed question or closes an open one and leaves the others as they are.
void HelpFAQModel::toggle(int position)
{
    // With the eleven questions above, positions 0 to 10 pass, while -1 and 11 are ignored without
    // a signal.
    if (position < 0 || position >= items().size())
        return;
    // removeOne() reports whether it found the position, so one call both tests and closes. With
    // [2, 5] open, toggling 2 gives [5], and toggling it again gives [5, 2]. A position is added
    // only when it was absent, so there are no duplicates and removing one entry is enough.
    if (!m_expanded.removeOne(position))
        m_expanded.append(position);
    // Past the range check the list has changed in either branch, so the signal needs no
    // comparison first.
    emit expandedChanged();
}
