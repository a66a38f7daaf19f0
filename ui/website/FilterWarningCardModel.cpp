#include "FilterWarningCardModel.h"

#include "BlockingSetupViewModel.h"

#include "engine/MacContentProtectionManager.h"
#include "webblock/MacContentFilterManager.h"

#include <QCoroTask>

using Kind = webblock::MacFilterHealth::Kind;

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
             &webblock::MacContentFilterManager::isWorkingChanged })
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
    return MacContentProtectionManager::shared().isEnabled() && f.hasResolvedState()
        && (!f.isFilterActive() || f.domainFileProblem()) && !quietRun;
}

QString FilterWarningCardModel::header() const
{
    return filter().isFilterActive() ? QStringLiteral("The website filter can't use its blocklist file")
                                     : QStringLiteral("Adult sites aren't being blocked right now");
}

QString FilterWarningCardModel::fileProblem() const { return filter().domainFileProblemText(); }

bool FilterWarningCardModel::showActions() const { return !filter().isFilterActive(); }

QString FilterWarningCardModel::healthTitle() const { return filter().healthTitleText(); }

QString FilterWarningCardModel::instruction() const { return filter().healthInstruction(); }

FilterWarningCardModel::Action FilterWarningCardModel::primaryAction() const
{
    switch (filter().health().kind()) {
    case Kind::needsProgramsFolder:
        return Action::moveToApplications;
    case Kind::filterTurnedOff:
    case Kind::notRunning:
        return Action::turnFilterOn;
    case Kind::unavailable:
    case Kind::developmentRun:
        return Action::openSetup;
    case Kind::working:
    case Kind::needsExtensionApproval:
    case Kind::extensionDisabled:
        break;
    }
    return settingsPageExists() ? Action::openSettings : Action::openSetup;
}

QString FilterWarningCardModel::primaryTitle() const
{
    switch (primaryAction()) {
    case Action::moveToApplications:
        return BlockingSetupViewModel::moveTitle();
    case Action::turnFilterOn:
        return filter().isWorking() ? QString::fromUtf8("Turning on\u2026") : QStringLiteral("Turn filter on");
    case Action::openSetup:
        return QStringLiteral("Set up website blocking");
    case Action::openSettings:
        break;
    }
    return filter().healthButtonTitle();
}

bool FilterWarningCardModel::primaryEnabled() const
{
    return primaryAction() != Action::turnFilterOn || !filter().isWorking();
}

bool FilterWarningCardModel::showSecondary() const
{
    return primaryAction() == Action::turnFilterOn && settingsPageExists();
}

bool FilterWarningCardModel::settingsPageExists() const
{
    return settingsPage() == SettingsPage::networkFilters ? webblock::hasNetworkFilterSettings()
                                                          : webblock::hasNetworkExtensionSettings();
}

QString FilterWarningCardModel::secondaryTitle() const
{
    return showSecondary() ? filter().healthButtonTitle() : QString();
}

FilterWarningCardModel::SettingsPage FilterWarningCardModel::settingsPage() const
{
    return filter().health().kind() == Kind::filterTurnedOff ? SettingsPage::networkFilters
                                                             : SettingsPage::filterService;
}

void FilterWarningCardModel::primary()
{
    switch (primaryAction()) {
    case Action::moveToApplications:
        filter().moveToProgramsFolder();
        return;
    case Action::turnFilterOn:
        if (!filter().isWorking())
            QCoro::connect(filter().turnFilterOn(), &filter(), [](bool) {});
        return;
    case Action::openSettings:
        openSettings();
        return;
    case Action::openSetup:
        filter().setShowPermissionSheet(true);
        return;
    }
}

void FilterWarningCardModel::secondary()
{
    if (showSecondary())
        openSettings();
}

void FilterWarningCardModel::openSettings()
{
    if (settingsPage() == SettingsPage::networkFilters)
        webblock::openNetworkFilterSettings();
    else
        webblock::openNetworkExtensionSettings();
}
