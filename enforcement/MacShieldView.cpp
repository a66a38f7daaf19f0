#include "MacShieldView.h"

#include "engine/CountdownText.h"
#include "engine/DurationText.h"
#include "engine/MacFocusSessionSettings.h"
#include "engine/MacProtectionEngine.h"
#include "engine/MacScheduleEnforcer.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "ui/style/StyleColors.h"

using platform::UserDefaults;

MacShieldView::MacShieldView(QString appName, QString appIconSource, QString subtitle, std::function<void()> onClose,
    QObject* parent)
    : QObject(parent)
    , m_appName(std::move(appName))
    , m_appIconSource(std::move(appIconSource))
    , m_subtitle(std::move(subtitle))
    , m_onClose(std::move(onClose))
{
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &MacShieldView::tick);
    m_timer.start();
}

QDateTime MacShieldView::now()
{
    return platform::Clock::now();
}

QString MacShieldView::statusLine(const QDateTime& now) const
{
    if (m_subtitle.contains(QStringLiteral("daily limit"), Qt::CaseInsensitive)
        || MacFocusSessionSettings::shared().isDailyLimitReached())
        return QStringLiteral("Daily limit reached · unlocks at 12:00 AM");
    const auto schedules = MacScheduleEnforcer::shared().activeSchedules(now);
    if (!schedules.isEmpty()) {
        const MacSchedule& s = schedules.first();
        return s.name + QStringLiteral(" · until ") + blockTimeText(s.currentEnd(now), now);
    }
    auto& engine = MacProtectionEngine::shared();
    const auto end = engine.appBlockingEndDate(now);
    if (!end)
        return QStringLiteral("Protected by Quorvanel");
    if (*end >= MacProtectionEngine::distantFuture()) {
        if (engine.isStrictModeActive(now))
            return QStringLiteral("Strict Mode · ") + engine.strictModeStatusText();
        return QStringLiteral("Active block · until turned off");
    }
    const qint64 seconds = now.secsTo(*end);
    if (seconds > 86399)
        return QStringLiteral("Locked · ") + remainingTimeText(*end, now);
    return QStringLiteral("Locked · ") + countdownText(*end, now) + QStringLiteral(" left");
}

int MacShieldView::shownDays() const
{
    const qint64 days = UserDefaults::standard().integerForKey(kShownDaysKey);
    return days < 1 ? 0 : int(std::min<qint64>(days, 1'000'000));
}

QString MacShieldView::daysText() const
{
    const int days = shownDays();
    return QString::number(days) + (days == 1 ? QStringLiteral(" day") : QStringLiteral(" days"))
        + QStringLiteral(" clean");
}

bool MacShieldView::winterEnabled() const
{
    return UserDefaults::standard().boolValue(stylecolors::kWinterThemeKey).value_or(true);
}

QString MacShieldView::houseImage() const
{
    return stylecolors::seasonalHouseImageName(stylecolors::houseImageName(shownDays()), winterEnabled(), now());
}

void MacShieldView::close()
{
    if (m_onClose)
        m_onClose();
}

void MacShieldView::cacheShieldInfo(std::optional<int> days, std::optional<QString> personalWhy)
{
    if (days)
        UserDefaults::standard().setInteger(kShownDaysKey, std::max(0, *days));
    if (personalWhy)
        UserDefaults::standard().setString(kPersonalWhyKey, personalWhy->trimmed());
}

std::optional<QString> MacShieldView::cachedPersonalWhy()
{
    auto& d = UserDefaults::standard();
    std::optional<QString> text = d.stringValue(kPersonalWhyKey);
    if (!text)
        text = d.stringValue(kLocalReasonKey);
    const QString trimmed = text.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}
