/*
 * Keeps one reduce-motion answer in two layers: the override when there is one, otherwise
 * m_desktop, which comes from the environment or else from the settings portal. The portal says
 * whether animations are on, so the first read and the later change signals are both negated on
 * their way to setDesktopValue(). Both setters compare enabled() before and after, so
 * enabledChanged is emitted only when the visible answer changes.
 */
#include "ReduceMotion.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace platform {

namespace {

    const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
    const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
    const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
    const QString kNamespace = QStringLiteral("org.gnome.desktop.interface");
    const QString kKey = QStringLiteral("enable-animations");

    // The portal's Read wraps the value in a second variant.
    QVariant unwrap(QVariant v)
    {
        // Loops because the depth differs between a Read reply and a signal; a plain value passes
        // through unchanged.
        while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
            v = v.value<QDBusVariant>().variant();
        return v;
    }

    std::optional<bool> environmentValue()
    {
        const QByteArray raw = qgetenv(ReduceMotion::kEnvironmentVariable).trimmed().toLower();
        if (raw == "1" || raw == "true" || raw == "yes")
            return true;
        if (raw == "0" || raw == "false" || raw == "no")
            return false;
        // Unset or any other text: the desktop decides.
        return std::nullopt;
    }

} // namespace

ReduceMotion& ReduceMotion::shared()
{
    // Never deleted, so it is still there for code that runs during static teardown.
    static ReduceMotion* instance = new ReduceMotion;
    return *instance;
}

ReduceMotion::ReduceMotion()
{
    if (const std::optional<bool> forced = environmentValue()) {
        m_desktop = *forced;
        // Returns before subscribing, so a later desktop change cannot undo the forced value.
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribed before the first read, so a change made between the two is not missed.
    bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
        SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    readFromPortal();
}

void ReduceMotion::readFromPortal()
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("Read"));
    call << kNamespace << kKey;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        // Deleted later because this runs inside the watcher's own signal.
        w->deleteLater();
        const QDBusPendingReply<QVariant> reply = *w;
        // No portal, or a desktop without the key: animations stay on.
        if (reply.isError())
            return;
        const QVariant value = unwrap(reply.value());
        if (value.metaType().id() == QMetaType::Bool)
            setDesktopValue(!value.toBool());
    });
}

void ReduceMotion::onSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value)
{
    if (ns != kNamespace || key != kKey)
        return;
    const QVariant v = unwrap(value.variant());
    if (v.metaType().id() == QMetaType::Bool)
        setDesktopValue(!v.toBool());
}

void ReduceMotion::setDesktopValue(bool reduce)
{
    const bool before = enabled();
    // Under an override the value is stored silently and shows once the override is cleared.
    m_desktop = reduce;
    if (enabled() != before)
        emit enabledChanged();
}

void ReduceMotion::setOverride(std::optional<bool> reduce)
{
    const bool before = enabled();
    m_override = reduce;
    if (enabled() != before)
        emit enabledChanged();
}

} // namespace platform
