#include "MacShieldView.h"

#include "ShieldGlow.h"

#include "engine/CountdownText.h"
#include "engine/DurationText.h"
#include "engine/HouseStage.h"
#include "engine/MacFocusSessionSettings.h"
#include "engine/MacProtectionEngine.h"
#include "engine/MacScheduleEnforcer.h"
#include "engine/WinterSeason.h"
#include "platform/Clock.h"
#include "platform/DesktopIcon.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace enforcement {

using platform::UserDefaults;

MacShieldView::MacShieldView(
    QString appName, const QImage& appIcon, QString subtitle, std::function<void()> onClose, QObject* parent)
    : QObject(parent)
    , m_onClose(std::move(onClose))
    , m_sharedIcon(std::make_shared<SharedShieldIcon>())
{
    // Known before any shield's QML is loaded, wherever it is loaded.
    ShieldGlow::registerType();
    // The one clock of every shield window: it wakes just after the
    // countdown's next whole second (or the wall clock's, with no countdown)
    // and announces only what changed, so the pill moves on each second on
    // every output at once and an idle shield repaints nothing.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &MacShieldView::poll);
    showApp(std::move(appName), appIcon, std::move(subtitle));
}

void MacShieldView::showApp(QString appName, const QImage& appIcon, QString subtitle, QString blockedId)
{
    m_appName = std::move(appName);
    m_appIcon = shieldIcon(appIcon);
    m_sharedIcon->set(m_appIcon);
    m_subtitle = std::move(subtitle);
    m_blockedId = std::move(blockedId);
    // Qt Quick may keep a loaded image by its URL: every icon shown gets its
    // own, so one application's icon never shows for another's.
    static int serial = 0;
    m_appIconSource = m_appIcon.isNull() ? QString() : QStringLiteral("image://%1/%2").arg(kIconProvider).arg(++serial);
    m_shownMoment.clear();
    poll();
    emit appChanged();
}

int MacShieldView::msUntilNextChange(const QDateTime& now) const
{
    const std::optional<QDateTime> end = countdownEnd(now);
    // Woken late, the next wake-up is measured from when it really came, so
    // one late tick never shifts the ones after it.
    const qint64 ms = end ? now.msecsTo(*end) % 1000 + 1 : 1000 - now.time().msec();
    return int(std::clamp<qint64>(ms, 1, 1000));
}

std::optional<QDateTime> MacShieldView::blockEnd(const QDateTime& now) const
{
    auto& engine = MacProtectionEngine::shared();
    // The shown application's own block; several may end at different times.
    std::optional<QDateTime> end;
    if (!m_blockedId.isEmpty())
        end = engine.blockEndDate(m_blockedId, now);
    if (!end)
        end = engine.appBlockingEndDate(now);
    return end;
}

std::optional<QDateTime> MacShieldView::countdownEnd(const QDateTime& now) const
{
    const std::optional<QDateTime> end = blockEnd(now);
    if (!end || *end <= now || *end >= MacProtectionEngine::distantFuture())
        return std::nullopt;
    return end;
}

void MacShieldView::poll()
{
    const QDateTime at = now();
    m_timer.start(msUntilNextChange(at));
    const QString status = statusLine(at);
    QString moment = status;
    for (const QString& value : { daysText(), houseImage(), personalWhyText(), QString::number(winterEnabled()) })
        moment += QChar(0x1F) + value;
    if (moment == m_shownMoment)
        return;
    m_shownMoment = moment;
    m_shownStatusLine = status;
    emit tick();
}

QDateTime MacShieldView::now() { return platform::Clock::now(); }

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
    const std::optional<QDateTime> end = blockEnd(now);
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

bool MacShieldView::winterEnabled() const { return UserDefaults::standard().boolValue(kWinterThemeKey).value_or(true); }

QString MacShieldView::houseImage() const
{
    return seasonalHouseImageName(houseImageName(shownDays()), winterEnabled(), now());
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

QImage MacShieldView::iconForDesktopEntry(const QString& desktopFile)
{
    return platform::desktopEntryIcon(desktopFile, kIconPixels);
}

QImage MacShieldView::shieldIcon(const QImage& icon)
{
    if (icon.isNull())
        return {};
    const int side = kIconPixels;
    const QImage fitted = icon.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    const QPointF origin((side - fitted.width()) / 2, (side - fitted.height()) / 2);
    // Painted through a rounded square (radius 14 at the shown size) so the
    // corners are smooth.
    QPainterPath square;
    square.addRoundedRect(QRectF(0, 0, side, side), side * 14.0 / kIconSide, side * 14.0 / kIconSide);
    QPainterPath picture;
    picture.addRect(QRectF(origin, fitted.size()));
    QBrush brush(fitted);
    brush.setTransform(QTransform::fromTranslate(origin.x(), origin.y()));
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(square.intersected(picture), brush);
    p.end();
    // 65 % of the way to its grey: the app is recognisable but clearly off.
    constexpr double amount = 0.65;
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const QRgb c = line[x];
            const double grey = 0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c);
            const auto mix = [&](int v) { return qBound(0, int(std::lround(v + amount * (grey - v))), qAlpha(c)); };
            line[x] = qRgba(mix(qRed(c)), mix(qGreen(c)), mix(qBlue(c)), qAlpha(c));
        }
    }
    return out;
}

QString MacShieldView::closeButtonTextFitting(const QString& appName, const QFont& font, qreal width) const
{
    const QFontMetricsF metrics(font);
    const QString whole = closeButtonText(appName);
    if (metrics.horizontalAdvance(whole) <= width)
        return whole;
    const QString prefix = QStringLiteral("Close ");
    const QString suffix = QStringLiteral(" & stay focused");
    const qreal room = width - metrics.horizontalAdvance(prefix) - metrics.horizontalAdvance(suffix);
    const QString name = metrics.elidedText(appName, Qt::ElideMiddle, std::max<qreal>(room, 0));
    // Too narrow to keep any of the name: the whole text gives way at its end.
    if (name.isEmpty() && !appName.isEmpty())
        return metrics.elidedText(whole, Qt::ElideRight, std::max<qreal>(width, 0));
    return prefix + name + suffix;
}

} // namespace enforcement
