#include "BlockingSetupViewModel.h"

#include "account/MacPostHog.h"
#include "platform/UserDefaults.h"
#include "webblock/MacContentFilterManager.h"

#include <QCoroTask>
#include <QTimer>

namespace {
webblock::MacContentFilterManager& filter() { return webblock::MacContentFilterManager::shared(); }
} // namespace

BlockingSetupViewModel::BlockingSetupViewModel(QObject* parent)
    : QObject(parent)
{
    auto& f = filter();
    for (auto signal : { &webblock::MacContentFilterManager::isFilterActiveChanged,
             &webblock::MacContentFilterManager::isWorkingChanged,
             &webblock::MacContentFilterManager::lastErrorDetailChanged,
             &webblock::MacContentFilterManager::healthChanged })
        connect(&f, signal, this, &BlockingSetupViewModel::stateChanged);
    connect(&f, &webblock::MacContentFilterManager::isFilterActiveChanged, this, [this] {
        if (m_shown && filter().isFilterActive())
            advance();
    });
    connect(&m_poll, &FilterPoll::filterActive, this, &BlockingSetupViewModel::advance);
}

QString BlockingSetupViewModel::explanation()
{
    return QStringLiteral("Your system asks for an administrator password before a program may filter the network. "
                          "That password prompt is the one that turns website blocking on. This screen checks every "
                          "couple of seconds and continues on its own.");
}

QStringList BlockingSetupViewModel::steps()
{
    return { QStringLiteral("Click Allow website blocking"),
        QStringLiteral("Enter an administrator password when the system asks"),
        QStringLiteral("Quorvanel's website filter turns on") };
}

bool BlockingSetupViewModel::showDone() const { return !m_showSteps && filter().isFilterActive(); }

bool BlockingSetupViewModel::isWorking() const { return filter().isWorking(); }

QString BlockingSetupViewModel::errorText() const { return filter().lastErrorDetailText(); }

bool BlockingSetupViewModel::showAllowButton() const { return !filter().developmentRun(); }

bool BlockingSetupViewModel::showLocationBlock() const
{
    return filter().developmentRun() || !filter().inProgramsFolder();
}

QString BlockingSetupViewModel::locationNote() const
{
    if (filter().developmentRun())
        return QStringLiteral("This copy was started from a build folder, so the system will not install the filter "
                              "from here. Relaunch the installed Quorvanel, then allow website blocking.");
    if (!filter().inProgramsFolder())
        return QStringLiteral("The filter is only installed for a copy of Quorvanel in your programs folder. This "
                              "quits Quorvanel and opens it once from there, on this same screen.");
    return QString();
}

QString BlockingSetupViewModel::currentLocationButtonTitle()
{
    if (filter().developmentRun())
        return relaunchTitle();
    if (!filter().inProgramsFolder())
        return moveTitle();
    return QString();
}

void BlockingSetupViewModel::appear()
{
    if (m_shown)
        return;
    m_shown = true;
    platform::UserDefaults::standard().removeObject(kResumeKey);
    MacPostHog::capture(QStringLiteral("mac_filter_setup_viewed"));
    MacPostHog::screen(QStringLiteral("Mac Filter Setup"));
    auto& f = filter();
    if (!f.developmentRun() && f.inProgramsFolder() && !f.isFilterActive())
        QCoro::connect(f.requestInstall(false), this, [](bool) {});
    m_poll.start();
}

void BlockingSetupViewModel::disappear()
{
    m_shown = false;
    m_poll.stop();
}

void BlockingSetupViewModel::allowWebsiteBlocking()
{
    // Outlives the screen: an install that started finishes either way.
    QCoro::connect(filter().requestInstall(false), &filter(), [](bool) {});
}

void BlockingSetupViewModel::moveToApplications() { filter().moveToProgramsFolder(); }

void BlockingSetupViewModel::continueNow() { Q_EMIT continueRequested(); }

void BlockingSetupViewModel::advance()
{
    if (m_didAdvance)
        return;
    m_didAdvance = true;
    m_poll.stop();
    MacPostHog::capture(
        QStringLiteral("mac_filter_setup_completed"), {}, { { QStringLiteral("mac_filter_active"), true } });
    m_showSteps = false;
    Q_EMIT showStepsChanged();
    Q_EMIT stateChanged();
    QTimer::singleShot(kContinueDelayMs, this, [this] { Q_EMIT continueRequested(); });
}
