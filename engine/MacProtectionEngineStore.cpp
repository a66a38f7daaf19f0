// The engine's stored form: reading its state back from the settings store
// and the keychain, and writing each part of it when it changes. Every value
// a version cannot read is kept aside before a save replaces it.
#include "MacProtectionEngine.h"
#include "MacProtectionEngine_p.h"

#include "BlocklistApp.h"
#include "MacQuickBlockSession.h"

#include "platform/Clock.h"
#include "platform/Keychain.h"
#include "platform/UserDefaults.h"

#include <QtEndian>

#include <cstring>

using namespace protectionengine;

namespace {

// Data under `key` that `decodes` cannot read (or a value that is not data).
template <typename Decode> bool holdsUnreadableData(const QString& key, Decode decodes)
{
    // A missing key counts as readable, since there is nothing to keep aside. A value of another
    // type gives no data and counts as unreadable, as does data the decoder rejects. An empty list
    // that decodes is readable.
    auto& d = defaults();
    if (!d.contains(key))
        return false;
    const auto data = d.dataValue(key);
    return !data || !decodes(*data);
}

// Gives nothing when the bytes are not JSON. What parsed JSON yields is up to stringSetFromJson,
// so callers must tell no result from an empty set.
std::optional<QSet<QString>> decodeStringSet(const QByteArray& data)
{
    const auto parsed = jsoncodec::parse(data);
    if (!parsed)
        return std::nullopt;
    return jsoncodec::stringSetFromJson(*parsed);
}

std::optional<QList<BlocklistApp>> decodeApps(const QByteArray& data)
{
    const auto parsed = jsoncodec::parse(data);
    if (!parsed)
        return std::nullopt;
    return BlocklistApp::listFromJson(*parsed);
}

// Writes `data` under `key`, first keeping aside a stored value this version
// cannot read.
template <typename Decode> void writeData(const QString& key, const QByteArray& data, Decode decodes)
{
    // The check has to come before setData, because afterwards the old bytes are gone and could no
    // longer be kept aside.
    if (holdsUnreadableData(key, decodes))
        defaults().keepAside(key, QStringLiteral("unreadable value replaced by a save"));
    defaults().setData(key, data);
}

} // namespace

void MacProtectionEngine::restoreFromDefaults()
{
    // One reading of the clock serves the whole restore, so strict mode and the quick-block
    // sessions are judged against the same instant.
    const QDateTime now = platform::Clock::now();
    auto& d = defaults();

    // Strict mode: the later of the two copies wins, so deleting either one
    // alone cannot end it early.
    const std::optional<QDateTime> storedCopy = d.dateForKey(kStrictEndKey);
    const std::optional<QDateTime> keychainCopy = readStrictEndFromKeychain(kKeychainStrictEndAccount);
    std::optional<QDateTime> later = laterOfDates(storedCopy, keychainCopy);
    // No strict period the user can start lasts longer than its longest
    // length from now; a stored end beyond that is damaged, not chosen.
    const QDateTime longest = addSecondsClamped(now, double(kLongestStrictModeDays) * 86400.0);
    // Example: with the limit of 30 days, or 2,592,000 seconds, a stored end 45 days away becomes
    // now plus 30 days. Neither copy equals the capped value unless it already held it, so the
    // comparisons below write it back over the damaged one.
    if (later && *later > longest) {
        qCWarning(lcEngine).noquote() << "Stored strict-mode end" << later->toString(Qt::ISODate)
                                      << "lies beyond the longest strict period; capped";
        later = longest;
    }
    if (!later) {
        setStrictModeEndDate(std::nullopt);
    } else if (*later > now) {
        // Compared before the setter overwrites the field, so that a reload which finds the same
        // end logs nothing.
        const bool changed = m_strictModeEndDate != later;
        setStrictModeEndDate(later);
        if (changed)
            qCInfo(lcEngine).noquote() << "Restored strict mode: ends" << later->toString(Qt::ISODate);
        // Only a copy that differs is rewritten. If the settings value was deleted and the
        // keychain still holds the end, the settings value is put back here, and the other way
        // round below.
        if (storedCopy != later)
            d.setDate(kStrictEndKey, *later);
        if (keychainCopy != later)
            writeStrictEndToKeychain(*later, kKeychainStrictEndAccount);
    } else {
        // The later copy has passed, so both have. An end exactly equal to now also counts as
        // over. Both copies are cleared together with the stored passes.
        d.removeObject(kStrictEndKey);
        d.removeObject(kStrictPassesKey);
        deleteStrictEndFromKeychain(kKeychainStrictEndAccount);
        setStrictModeEndDate(std::nullopt);
    }
    setEmergencyPassesRemaining(0);

    // Manual block.
    const bool manualOn = d.boolValue(kManualAppsKey).value_or(false);
    setManualAppBlockingOn(manualOn);

    // Stays empty when the key is missing or its data does not decode. In the second case the
    // stored value is kept aside, and the restore goes on as if no ids had been chosen.
    QSet<QString> ids;
    if (const auto data = d.dataValue(kManualAppIDsKey)) {
        if (auto decoded = decodeStringSet(*data))
            ids = std::move(*decoded);
    }
    if (holdsUnreadableData(kManualAppIDsKey, decodeStringSet))
        defaults().keepAside(kManualAppIDsKey, QStringLiteral("manual app ids are not a list of strings"));
    setManualBlockedAppIDs(ids);

    QList<BlocklistApp> cache;
    if (const auto data = d.dataValue(kManualAppsCacheKey)) {
        if (auto decoded = decodeApps(*data))
            cache = std::move(*decoded);
    }
    if (holdsUnreadableData(kManualAppsCacheKey, decodeApps))
        defaults().keepAside(kManualAppsCacheKey, QStringLiteral("manual app records could not be read"));
    setManualBlockedAppsCache(cache);

    // A manual block stored on with no apps of its own takes the blocklist's apps.
    const Blocklist& blocklist = sharedBlocklist();
    // This reads the field set just above, so the ids must be restored first. It also applies when
    // the stored ids were unreadable. With an empty blocklist nothing is seeded or saved.
    if (manualOn && m_manualBlockedAppIDs.isEmpty() && !blocklist.blockedAppBundleIDs.isEmpty()) {
        const QSet<QString> seeded = blocklist.blockedAppBundleIDs;
        setManualBlockedAppIDs(seeded);
        // Ids without a known record are left out of the result, so the cache may hold fewer
        // entries than the id set. The id set stays complete.
        setManualBlockedAppsCache(apps(seeded));
        persistManualState();
    }

    // Quick-block sessions.
    QList<MacQuickBlockSession> restored;
    const auto sessionsData = d.dataValue(kQuickSessionsKey);
    const auto decodedSessions = sessionsData ? MacQuickBlockSession::decodeList(*sessionsData) : std::nullopt;
    if (decodedSessions) {
        // A list that decodes settles the matter even if no session in it is still active: the
        // single end date further down is then not consulted.
        for (const auto& s : *decodedSessions) {
            if (s.isActive(now))
                restored.append(s);
        }
        // The result is a subset of the decoded list, so a smaller size means that something was
        // dropped. Otherwise the stored value is left untouched.
        if (restored.size() < decodedSessions->size())
            d.setData(kQuickSessionsKey, MacQuickBlockSession::encodeList(restored));
    } else {
        // Missing and unreadable data both arrive here, and only a key that exists has something
        // to keep aside.
        if (d.contains(kQuickSessionsKey))
            defaults().keepAside(kQuickSessionsKey, QStringLiteral("quick-block sessions could not be read"));
        const std::optional<QDateTime> quickEnd = d.dateForKey(kQuickEndKey);
        // An end that has passed is removed. One still ahead, but with an empty blocklist, creates
        // no session and stays stored.
        if (quickEnd && *quickEnd <= now) {
            d.removeObject(kQuickEndKey);
        } else if (quickEnd && blocklistHasSelection()) {
            // A block stored by a version that only kept one end date: it
            // blocked the whole blocklist until then.
            MacQuickBlockSession s;
            s.id = QUuid::createUuid();
            s.endDate = *quickEnd;
            s.appBundleIDs = blocklist.blockedAppBundleIDs;
            // The ids that are never blocked are taken out before the records are gathered, so the
            // loop below skips their records too.
            s.appBundleIDs.subtract(excludedIDs());
            for (const auto& app : apps(blocklist.blockedAppBundleIDs)) {
                if (s.appBundleIDs.contains(app.id))
                    s.appsCache.append(app);
            }
            const QStringList domains = blocklist.allDomains();
            s.customDomains = QSet<QString>(domains.begin(), domains.end());
            restored.append(s);
            // Saving the new session makes the next restore take the decoding path above, so the
            // conversion is not repeated with a fresh id.
            d.setData(kQuickSessionsKey, MacQuickBlockSession::encodeList(restored));
        }
    }
    setQuickBlockSessions(restored);
    refreshQuickBlockState(now);
}

// Saves the ids and their records only. The on/off value under kManualAppsKey is not written here,
// so a caller that changes it has to store it separately.
void MacProtectionEngine::persistManualState()
{
    writeData(kManualAppIDsKey, jsoncodec::compact(jsoncodec::stringsToJson(m_manualBlockedAppIDs)), decodeStringSet);
    writeData(kManualAppsCacheKey, jsoncodec::compact(BlocklistApp::listToJson(m_manualBlockedAppsCache)), decodeApps);
}

void MacProtectionEngine::persistQuickBlockSessions()
{
    writeData(kQuickSessionsKey, MacQuickBlockSession::encodeList(m_quickBlockSessions),
        [](const QByteArray& data) { return MacQuickBlockSession::decodeList(data).has_value(); });
    // The single end date follows the session that ends last: sessions ending at 14:00 and 15:30
    // store 15:30. With no sessions the key is removed, so no old end date is left for a restore
    // to turn into a session.
    std::optional<QDateTime> latest;
    for (const auto& s : m_quickBlockSessions)
        laterInto(latest, s.endDate);
    if (latest)
        defaults().setDate(kQuickEndKey, *latest);
    else
        defaults().removeObject(kQuickEndKey);
}

void MacProtectionEngine::persistStrictMode()
{
    auto& d = defaults();
    // Both copies must go. A restore takes the later of the two, so one left behind with a future
    // end would bring strict mode back.
    if (!m_strictModeEndDate) {
        d.removeObject(kStrictEndKey);
        d.removeObject(kStrictPassesKey);
        deleteStrictEndFromKeychain(kKeychainStrictEndAccount);
        return;
    }
    d.setDate(kStrictEndKey, *m_strictModeEndDate);
    d.setInteger(kStrictPassesKey, m_emergencyPassesRemaining);
    writeStrictEndToKeychain(*m_strictModeEndDate, kKeychainStrictEndAccount);
}

std::optional<QDateTime> MacProtectionEngine::readStrictEndFromKeychain(const QString& account) const
{
    // The item must be exactly the eight bytes of a double. Any other size is treated as no stored
    // end.
    const auto data = platform::Keychain::read(kKeychainService, account);
    if (!data || data->size() != int(sizeof(double)))
        return std::nullopt;
    // The bytes are copied into an integer so that their order can be converted before they are
    // read as a double. A cast of the buffer could break alignment and aliasing rules.
    quint64 bits = 0;
    std::memcpy(&bits, data->constData(), sizeof bits);
    bits = qFromLittleEndian(bits);
    double seconds = 0;
    std::memcpy(&seconds, &bits, sizeof seconds);
    // NaN fails this test as well.
    if (!(seconds > 0))
        return std::nullopt;
    return platform::UserDefaults::clampedDate(seconds);
}

void MacProtectionEngine::writeStrictEndToKeychain(const QDateTime& date, const QString& account)
{
    // Seconds since the epoch with a fraction: 1700000000500 ms becomes 1700000000.5. The read
    // side expects this unit and the little-endian order set below.
    const double seconds = double(date.toMSecsSinceEpoch()) / 1000.0;
    quint64 bits = 0;
    std::memcpy(&bits, &seconds, sizeof bits);
    bits = qToLittleEndian(bits);
    QByteArray data(sizeof bits, '\0');
    std::memcpy(data.data(), &bits, sizeof bits);
    // The old item is removed first, so the write does not meet an existing one for the same
    // account.
    platform::Keychain::remove(kKeychainService, account);
    platform::Keychain::write(kKeychainService, account, data);
}

void MacProtectionEngine::deleteStrictEndFromKeychain(const QString& account)
{
    platform::Keychain::remove(kKeychainService, account);
}

// A missing date loses to a present one, and two missing dates give none. For equal dates the
// first is returned.
std::optional<QDateTime> MacProtectionEngine::laterOfDates(
    const std::optional<QDateTime>& a, const std::optional<QDateTime>& b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    return *b > *a ? b : a;
}
