/*
 * Keeps the typed text and the last error, while the host names themselves stay in the shared
 * manager. Adding or removing copies the manager's set, changes the copy and gives the whole list
 * back as text; the manager's signal then refreshes the list on screen. The network filter is
 * brought up to date last, in a coroutine that does not hold up the tab.
 */
#include "BlocklistWebsitesTabModel.h"

#include "AppRows.h"
#include "engine/ContentFilterBridge.h"
#include "engine/MacBlocklistManager.h"
#include "engine/MacContentProtectionManager.h"
#include "engine/MacProtectionEngine.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <algorithm>

BlocklistWebsitesTabModel::BlocklistWebsitesTabModel(QObject* parent)
    : QObject(parent)
{
    connect(&MacBlocklistManager::shared(), &MacBlocklistManager::blocklistChanged, this,
        &BlocklistWebsitesTabModel::domainsChanged);
}

void BlocklistWebsitesTabModel::setNewDomain(const QString& text)
{
    if (text == m_newDomain)
        return;
    m_newDomain = text;
    emit newDomainChanged();
}

bool BlocklistWebsitesTabModel::canAdd() const
{
    return !approws::trimmed(m_newDomain, approws::Trim::SpacesAndTabs).isEmpty();
}

void BlocklistWebsitesTabModel::setError(const QString& error)
{
    if (error == m_error)
        return;
    m_error = error;
    emit errorChanged();
}

QStringList BlocklistWebsitesTabModel::domains() const
{
    const auto& set = MacBlocklistManager::shared().blocklist().customDomains;
    QStringList list(set.cbegin(), set.cend());
    // A QSet has no fixed order, so without the sort the rows could change places between reads.
    std::sort(list.begin(), list.end());
    return list;
}

QString BlocklistWebsitesTabModel::invalidMessage()
{
    return QStringLiteral("That doesn't look like a valid domain — try something like \"%1\".").arg(kExample);
}

std::optional<QString> BlocklistWebsitesTabModel::normalizedDomain(const QString& text)
{
    QString n = text;
    for (const auto prefix : { QLatin1String("https://"), QLatin1String("http://"), QLatin1String("www.") })
        if (n.startsWith(prefix))
            n.remove(0, prefix.size());
    const qsizetype slash = n.indexOf(QLatin1Char('/'));
    if (slash >= 0)
        n.truncate(slash);
    static const QString allowed = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789.-");
    // "localhost" fails for want of a dot and "example.com:8080" for its colon. Capitals fail too,
    // which is why the text must come in lower-cased.
    const bool valid = n.contains(QLatin1Char('.')) && n.size() >= 3 && !n.contains(QLatin1String(".."))
        && std::all_of(n.cbegin(), n.cend(), [](QChar c) { return allowed.contains(c); });
    if (!valid)
        return std::nullopt;
    // The manager stores hosts in its own form and drops what can never be a
    // host (an empty or hyphen-edged label): refuse those here, with the
    // message, rather than let them vanish without a word.
    const QSet<QString> stored = MacBlocklistManager::normalizedDomains(n);
    if (stored.size() != 1)
        return std::nullopt;
    // The manager's form is returned, not `n`, so a host already stored in that form is not added
    // twice.
    return *stored.cbegin();
}

void BlocklistWebsitesTabModel::add()
{
    const QString typed = approws::needle(m_newDomain, approws::Trim::AllWhiteSpace);
    if (typed.isEmpty())
        return;
    const auto domain = normalizedDomain(typed);
    if (!domain) {
        // The typed text is left in the field so that it can be corrected; only a successful add
        // clears it.
        setError(invalidMessage());
        return;
    }
    auto& manager = MacBlocklistManager::shared();
    QSet<QString> next = manager.blocklist().customDomains;
    next.insert(*domain);
    manager.updateCustomDomains(QStringList(next.cbegin(), next.cend()).join(QLatin1Char('\n')));
    setNewDomain(QString());
    setError(QString());
    platform::UserDefaults::standard().setBool(MacContentProtectionManager::kWebsiteOptInKey, true);
    handOverToFilter(true);
}

void BlocklistWebsitesTabModel::remove(const QString& domain)
{
    const auto& engine = MacProtectionEngine::shared();
    const QDateTime now = platform::Clock::now();
    // The test does not look at `domain`: while either condition holds, no host can be removed
    // here.
    if (engine.isStrictModeActive(now) || engine.shouldBeActive(now)) {
        setError(kRemovalRefused);
        return;
    }
    setError(QString());
    auto& manager = MacBlocklistManager::shared();
    QSet<QString> next = manager.blocklist().customDomains;
    next.remove(domain);
    manager.updateCustomDomains(QStringList(next.cbegin(), next.cend()).join(QLatin1Char('\n')));
    // A removal hands over the shorter list but does not ask for a filter to be installed.
    handOverToFilter(false);
}

// `install` is passed as an argument, not captured: the coroutine keeps its own copy of a
// parameter, while a capture would die with the temporary lambda at the first suspension that
// outlasts this call.
void BlocklistWebsitesTabModel::handOverToFilter(bool install)
{
    // Runs on after the tab is gone: the list on screen has changed already.
    QCoro::connect(
        [](bool install) -> QCoro::Task<> {
            if (install && !ContentFilterBridge::isFilterActive())
                co_await ContentFilterBridge::requestInstall(true);
            co_await ContentFilterBridge::handOverDomainList(false);
        }(install),
        qApp, [] {});
}
