/*
 * Decides whether to offer removal of the old fenced section in the hosts file, and carries out
 * the user's answer. shouldOffer() looks for the fence and tries a silent removal before it says
 * yes; removeOldEntries() and notNow() handle the two buttons. A stored flag, set after a
 * successful removal or a refusal, ends all later offers. While a removal runs, m_working makes
 * both buttons do nothing.
 */
#include "LegacyHostsCleanup.h"

#include "platform/UserDefaults.h"
#include "webblock/MacWebsiteBlocker.h"

#include <QFile>
#include <QPointer>

#include <optional>

using webblock::MacWebsiteBlocker;

namespace {
// No value means the file could not be opened, which is distinct from an empty file.
std::optional<QString> readHosts(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

void setPrompted() { platform::UserDefaults::standard().setBool(LegacyHostsCleanup::kPromptedKey, true); }
} // namespace

LegacyHostsCleanup::LegacyHostsCleanup(QObject* parent)
    : QObject(parent)
{
    // The error text lives in the shared blocker, so its change signal is passed on as this
    // object's own.
    connect(&MacWebsiteBlocker::shared(), &MacWebsiteBlocker::lastErrorChanged, this,
        &LegacyHostsCleanup::errorTextChanged);
}

QCoro::Task<bool> LegacyHostsCleanup::shouldOffer()
{
    if (platform::UserDefaults::standard().boolForKey(kPromptedKey))
        co_return false;
    auto& blocker = MacWebsiteBlocker::shared();
    const auto text = readHosts(blocker.hostsPath());
    // The flag stays unset here, so the file is looked at again next time.
    if (!text || !text->contains(MacWebsiteBlocker::fenceStart()))
        co_return false;
    if (co_await blocker.removeLegacyBlocks(false)) {
        setPrompted();
        co_return false;
    }
    // The silent attempt failed, so the file is read afresh, and the user is asked only if the
    // fence is still there.
    const auto after = readHosts(blocker.hostsPath());
    co_return after && after->contains(MacWebsiteBlocker::fenceStart());
}

QString LegacyHostsCleanup::errorText() const { return MacWebsiteBlocker::shared().lastErrorText(); }

QString LegacyHostsCleanup::kicker() { return QStringLiteral("OLD WEBSITE BLOCK"); }

QString LegacyHostsCleanup::title() { return QStringLiteral("Remove blocks left in the hosts file."); }

QString LegacyHostsCleanup::body()
{
    return QStringLiteral(
        "An older version of Quorvanel wrote website blocks into your computer's hosts file (/etc/hosts). Those "
        "lines can still block sites in the browser, separate from the filter. Quorvanel can delete only its own "
        "section. Your system will ask for your password once. Skipping this leaves those lines in place. "
        "Protection stays on either way.");
}

QString LegacyHostsCleanup::removeButtonText() const
{
    return m_working ? QStringLiteral("Removing…") : QStringLiteral("Remove the old entries");
}

QString LegacyHostsCleanup::notNowButtonText() { return QStringLiteral("Not now"); }

void LegacyHostsCleanup::setWorking(bool value)
{
    if (m_working == value)
        return;
    m_working = value;
    emit workingChanged();
}

void LegacyHostsCleanup::removeOldEntries()
{
    if (m_working)
        return;
    // The task does all the follow-up itself, so its result is not needed here.
    QCoro::connect(removeOldEntriesTask(), this, [](bool) {});
}

QCoro::Task<bool> LegacyHostsCleanup::removeOldEntriesTask()
{
    // The object can be destroyed while the removal is awaited; after that no member may be
    // touched.
    QPointer<LegacyHostsCleanup> self(this);
    setWorking(true);
    const bool removed = co_await MacWebsiteBlocker::shared().removeLegacyBlocks(true);
    if (!self)
        co_return removed;
    setWorking(false);
    // A failed removal neither sets the flag nor emits `dismissed`, so the user can try again or
    // decline.
    if (removed) {
        setPrompted();
        emit dismissed();
    }
    co_return removed;
}

void LegacyHostsCleanup::notNow()
{
    // A refusal during a removal is ignored, as the removal's own outcome decides what happens.
    if (m_working)
        return;
    setPrompted();
    emit dismissed();
}
