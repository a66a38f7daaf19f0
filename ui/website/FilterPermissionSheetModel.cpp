/*
 * Feeds the permission sheet from the shared filter manager and keeps hardly any state of its own:
 * the texts and offers it has in common with the setup screen come from BlockingSetupViewModel's
 * static functions, and getters read the manager afresh on each call. Changes in the manager reach
 * QML as stateChanged or requestedChanged. appear() starts the poll, whose filterActive leads
 * through succeed() to a delayed close().
 */
#include "FilterPermissionSheetModel.h"

#include "BlockingSetupViewModel.h"

#include "webblock/MacContentFilterManager.h"

#include <QCoroTask>
#include <QTimer>

namespace {
webblock::MacContentFilterManager& filter() { return webblock::MacContentFilterManager::shared(); }
} // namespace

FilterPermissionSheetModel::FilterPermissionSheetModel(QObject* parent)
    : QObject(parent)
{
    auto& f = filter();
    // One list can hold these signals because their member pointers share a type. A getter that
    // comes to depend on another manager signal needs it added here, or QML keeps showing the old
    // value.
    for (auto signal : { &webblock::MacContentFilterManager::isWorkingChanged,
             &webblock::MacContentFilterManager::lastErrorDetailChanged,
             &webblock::MacContentFilterManager::healthChanged,
             &webblock::MacContentFilterManager::hasResolvedStateChanged })
        connect(&f, signal, this, &FilterPermissionSheetModel::stateChanged);
    connect(&f, &webblock::MacContentFilterManager::showPermissionSheetChanged, this,
        &FilterPermissionSheetModel::requestedChanged);
    connect(&m_poll, &FilterPoll::filterActive, this, &FilterPermissionSheetModel::succeed);
}

// The sheet says what the setup screen says.
QString FilterPermissionSheetModel::title() { return BlockingSetupViewModel::title(); }
QStringList FilterPermissionSheetModel::steps() { return BlockingSetupViewModel::steps(); }
QString FilterPermissionSheetModel::allowTitle() { return BlockingSetupViewModel::allowTitle(); }
QString FilterPermissionSheetModel::successTitle() { return BlockingSetupViewModel::doneTitle(); }

bool FilterPermissionSheetModel::isWorking() const { return filter().isWorking(); }

QString FilterPermissionSheetModel::errorText() const
{
    const QString error = filter().lastErrorDetailText();
    // An error that repeats the cause word for word is blanked, which also turns showError()
    // false, so the sheet says the sentence once, as the cause.
    return error == causeText() ? QString() : error;
}

bool FilterPermissionSheetModel::showAllowButton() const { return BlockingSetupViewModel::offersAllow(); }

bool FilterPermissionSheetModel::asksForPassword() const { return BlockingSetupViewModel::asksForPassword(); }

QString FilterPermissionSheetModel::promptPurpose() const { return BlockingSetupViewModel::promptPurpose(); }

bool FilterPermissionSheetModel::showLocationBlock() const { return BlockingSetupViewModel::offersLocation(); }

QString FilterPermissionSheetModel::causeText() const { return BlockingSetupViewModel::currentCause(); }

QString FilterPermissionSheetModel::locationNote() const
{
    // Checked first, so a build folder's run never gets the programs-folder sentence below, even
    // when no location block is offered and the note stays empty.
    if (filter().developmentRun())
        return showLocationBlock() ? QStringLiteral("You're running from a build folder. This quits this copy and "
                                                    "opens the installed Quorvanel once.")
                                   : QString();
    if (!filter().inProgramsFolder())
        return QStringLiteral("The filter is only installed for a copy of Quorvanel in your programs folder.");
    return QString();
}

QString FilterPermissionSheetModel::locationButtonTitle() const
{
    return BlockingSetupViewModel::currentLocationButtonTitle();
}

bool FilterPermissionSheetModel::requested() const { return filter().showPermissionSheet(); }

void FilterPermissionSheetModel::appear() { m_poll.start(); }

void FilterPermissionSheetModel::disappear() { m_poll.stop(); }

void FilterPermissionSheetModel::allowWebsiteBlocking() { BlockingSetupViewModel::startRepair(); }

void FilterPermissionSheetModel::moveToApplications() { BlockingSetupViewModel::openLocation(); }

void FilterPermissionSheetModel::close()
{
    // Cleared before closeRequested goes out, so a handler that reads requested() no longer finds
    // the sheet asked for.
    filter().setShowPermissionSheet(false);
    Q_EMIT closeRequested();
}

void FilterPermissionSheetModel::succeed()
{
    // appear() can start the poll again after a success; a second filterActive ends here and
    // schedules no further close.
    if (m_succeeded)
        return;
    m_succeeded = true;
    Q_EMIT succeededChanged();
    // Bound to this object, so a model destroyed within the 900 ms gets no call. disappear() does
    // not cancel it: after a close by hand in that time, close() runs once more.
    QTimer::singleShot(kCloseDelayMs, this, &FilterPermissionSheetModel::close);
}
