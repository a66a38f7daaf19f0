/*
 * Combines the stored switch with the season into one active flag, and tells listeners which of
 * the three changed. The minute timer, a notice from another process and a caller's reload() read
 * both values afresh; setEnabled changes the switch alone. All of them end in update(), the one
 * place that emits the signals.
 */
#include "WinterTheme.h"

#include "engine/SettingsBroadcast.h"
#include "engine/WinterSeason.h"
#include "platform/Clock.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/ProcessInfo.h"
#include "platform/UserDefaults.h"

#include <QQmlEngine>

namespace {

// With nothing stored, the switch counts as on.
bool storedSwitch() { return platform::UserDefaults::standard().boolValue(kWinterThemeKey).value_or(true); }

// The local date decides, so the season turns at local midnight rather than at UTC midnight.
bool inSeasonNow() { return isHolidaySeason(platform::Clock::now().toLocalTime().date()); }

} // namespace

WinterTheme& WinterTheme::shared()
{
    static WinterTheme* instance = new WinterTheme;
    return *instance;
}

WinterTheme* WinterTheme::create(QQmlEngine*, QJSEngine*)
{
    // Otherwise the QML engine would own the singleton and delete it while C++ code still uses it.
    QQmlEngine::setObjectOwnership(&shared(), QQmlEngine::CppOwnership);
    return &shared();
}

WinterTheme::WinterTheme()
{
    m_enabled = storedSwitch();
    m_inSeason = inSeasonNow();
    // The season's edges pass while the window stays open.
    m_seasonCheck.setInterval(60 * 1000);
    connect(&m_seasonCheck, &QTimer::timeout, this, &WinterTheme::reload);
    m_seasonCheck.start();
    connect(&platform::DistributedNotificationCenter::shared(), &platform::DistributedNotificationCenter::posted, this,
        [this](const QString& name, const QString& sender) {
            if (name == settingsbroadcast::kSettingsChangedNotification
                && sender != QString::number(platform::ProcessInfo::pid()))
                reload();
        });
}

// Both fields are set before any signal, so a handler never sees half a change. Out of season,
// flipping the switch emits enabledChanged but not activeChanged, since active stays false.
void WinterTheme::update(bool enabled, bool inSeason)
{
    const bool wasActive = isActive();
    const bool enabledChange = enabled != m_enabled, seasonChange = inSeason != m_inSeason;
    m_enabled = enabled;
    m_inSeason = inSeason;
    if (enabledChange)
        emit enabledChanged();
    if (seasonChange)
        emit inSeasonChanged();
    if (wasActive != isActive())
        emit activeChanged();
}

void WinterTheme::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    // Stored before the broadcast, because a receiver answers by reading the store again.
    platform::UserDefaults::standard().setBool(kWinterThemeKey, enabled);
    update(enabled, m_inSeason);
    settingsbroadcast::broadcastSettingsChanged();
}

void WinterTheme::reload() { update(storedSwitch(), inSeasonNow()); }

QString WinterTheme::cardTitle() const { return QStringLiteral("SEASONAL"); }

QString WinterTheme::cardHeadline() const { return QStringLiteral("Winter snow & holiday lights"); }

QString WinterTheme::cardDetail() const
{
    return m_enabled ? QStringLiteral("On — snowy 3D houses, December snowfall & holiday lights (auto-ends Jan 15).")
                     : QStringLiteral("Off — regular 3D houses and classic starry night sky.");
}

QString WinterTheme::seasonalHouseImageName(const QString& name) const
{
    // The leading :: picks the free function; the bare name would find this method.
    return ::seasonalHouseImageName(name, m_enabled, platform::Clock::now());
}
