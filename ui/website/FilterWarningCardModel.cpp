/*
 * Turns the filter manager's state and the protection switch into the card's visibility, its words
 * and one button. Nothing is cached: getters compute from the shared managers on each call, and
 * the constructor forwards the managers' signals to the single changed(). primaryAction()
 * translates the manager's repair into the card's action; the button's title, its enabled state
 * and primary() all decide from that, so support for a new repair starts there.
 */
#include "FilterWarningCardModel.h"

#include "engine/MacContentProtectionManager.h"
#include "webblock/MacContentFilterManager.h"

#include <QCoroTask>

using Kind = webblock::MacFilterHealth::Kind;
using Repair = webblock::MacContentFilterManager::Repair;

namespace {
webblock::MacContentFilterManager& filter() { return webblock::MacContentFilterManager::shared(); }
} // namespace

FilterWarningCardModel::FilterWarningCardModel(QObject* parent)
    : QObject(parent)
{
    auto& f = filter();
    for (auto signal : { &webblock::MacContentFilterManager::isFilterActiveChanged,
             &webblock::MacContentFilterManager::hasResolvedStateChanged,
             &webblock::MacContentFilterManager::healthChanged, &webblock::MacContentFilterManager::healthTextsChanged,
             &webblock::MacContentFilterManager::isWorkingChanged,
             &webblock::MacContentFilterManager::repairMessageChanged })
        connect(&f, signal, this, &FilterWarningCardModel::changed);
    connect(&MacContentProtectionManager::shared(), &MacContentProtectionManager::isEnabledChanged, this,
        &FilterWarningCardModel::changed);
}

bool FilterWarningCardModel::isVisible() const
{
    const auto& f = filter();
    // A build folder's run keeps quiet about itself, unless the computer
    // lacks what the filter needs or the user went on without the filter:
    // then the card is where the reason stays.
    const bool quietRun
        = f.developmentRun() && f.health().kind() != Kind::unavailable && !f.hasContinuedWithoutFilter();
    // Until the state is resolved the card stays hidden, since an inactive filter may then just be
    // one not yet looked at. An active filter still shows the card when it has a domain file
    // problem. quietRun outweighs both conditions.
    return MacContentProtectionManager::shared().isEnabled() && f.hasResolvedState()
        && (!f.isFilterActive() || f.domainFileProblem()) && !quietRun;
}

QString FilterWarningCardModel::header() const
{
    // While the card is visible, an active filter implies a domain file problem, because
    // isVisible() lets it through for no other reason; this one check is therefore enough to pick
    // the header.
    return filter().isFilterActive() ? QStringLiteral("The website filter can't use its blocklist file")
                                     : QStringLiteral("Adult sites aren't being blocked right now");
}

QString FilterWarningCardModel::fileProblem() const { return filter().domainFileProblemText(); }

bool FilterWarningCardModel::showActions() const
{
    return !filter().isFilterActive() && primaryAction() != Action::none;
}

QString FilterWarningCardModel::healthTitle() const { return filter().healthTitleText(); }

QString FilterWarningCardModel::instruction() const { return filter().healthInstruction(); }

QString FilterWarningCardModel::outcome() const
{
    const auto& f = filter();
    const QString message = f.repairMessage();
    // The health title already says it; the same sentence twice says nothing.
    return f.isFilterActive() || message == f.healthTitleText() ? QString() : message;
}

FilterWarningCardModel::Action FilterWarningCardModel::primaryAction() const
{
    // Without a default, a compiler that warns about unhandled enum values points here when Repair
    // grows. An unmapped value ends as Action::none, which hides the button through showActions().
    switch (filter().repair()) {
    case Repair::none:
        break;
    case Repair::turnOn:
        return Action::turnFilterOn;
    case Repair::startService:
        return Action::startService;
    case Repair::installService:
        return Action::installService;
    case Repair::moveToProgramsFolder:
        return Action::moveToApplications;
    case Repair::openInstalledCopy:
        return Action::openInstalledCopy;
    case Repair::continueWithout:
        return Action::continueWithout;
    }
    return Action::none;
}

QString FilterWarningCardModel::primaryTitle() const
{
    const auto& f = filter();
    // Only the repairs that run turnFilterOn() have a progress wording; for the other actions the
    // manager's ordinary button title stands even while it works.
    if (f.isWorking()) {
        switch (primaryAction()) {
        case Action::turnFilterOn:
            return QString::fromUtf8("Turning on\u2026");
        case Action::startService:
            return QString::fromUtf8("Starting\u2026");
        case Action::installService:
            return QString::fromUtf8("Turning on the service\u2026");
        default:
            break;
        }
    }
    return f.healthButtonTitle();
}

bool FilterWarningCardModel::primaryEnabled() const
{
    switch (primaryAction()) {
    case Action::turnFilterOn:
    case Action::startService:
    case Action::installService:
        // These three start the manager's repair, so they wait for a running one to end. Moving,
        // opening the installed copy and continuing without the filter stay enabled meanwhile.
        return !filter().isWorking();
    default:
        return primaryAction() != Action::none;
    }
}

void FilterWarningCardModel::primary()
{
    auto& f = filter();
    // Worked out again at the click, so the state of that moment decides what runs, not the title
    // last drawn. The repair branch also tests isWorking() itself, because QML can call primary()
    // without asking primaryEnabled().
    switch (primaryAction()) {
    case Action::none:
        return;
    case Action::moveToApplications:
    case Action::openInstalledCopy:
        f.moveToProgramsFolder();
        return;
    case Action::turnFilterOn:
    case Action::startService:
    case Action::installService:
        // The manager looks again and runs what the filter needs now.
        if (!f.isWorking())
            QCoro::connect(f.turnFilterOn(), &f, [](bool) {});
        return;
    case Action::continueWithout:
        f.continueWithoutFilter();
        return;
    }
}
