// The desktop's animation switch read through a settings portal of the
// test's own on the real session bus (no desktop portal runs here).
#include "platform/ReduceMotion.h"

#include "support/TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The fake claims the names of the desktop's own settings portal, so the code under test reaches
// it with nothing redirected.
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");

// The class info puts the slots on the portal's interface; without it Qt would derive an interface
// name from the class, and calls made to the portal's would not find Read.
class FakeSettingsPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    bool animations = false;

public slots:
    // The portal wraps the value in a second variant.
    QDBusVariant Read(const QString& ns, const QString& key, const QDBusMessage& message)
    {
        if (ns != QLatin1String("org.gnome.desktop.interface") || key != QLatin1String("enable-animations")) {
            QDBusConnection::sessionBus().send(message.createErrorReply(
                QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such key")));
            return {};
        }
        return QDBusVariant(QVariant::fromValue(QDBusVariant(animations)));
    }
};

TEST(ReduceMotionFakePortalDbusTest, FollowsTheDesktopsAnimationSwitch)
{
    // Cleared before shared() is used below, so a value inherited from the shell cannot decide in
    // the portal's place.
    qunsetenv(platform::ReduceMotion::kEnvironmentVariable);
    QDBusConnection portalBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal"));
    ASSERT_TRUE(portalBus.isConnected());
    FakeSettingsPortal portal;
    // The object is exported before the name is claimed, so whoever sees the name appear can
    // already call Read. Claiming fails if another process owns the name.
    ASSERT_TRUE(portalBus.registerObject(kPath, &portal, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(portalBus.registerService(kService));

    auto& motion = platform::ReduceMotion::shared();
    QSignalSpy changed(&motion, &platform::ReduceMotion::enabledChanged);
    // Animations off on the desktop: reduce motion.
    EXPECT_TRUE(testsupport::waitUntil([&] { return motion.enabled(); }));

    // One variant here, where Read nests two, so both forms have to be unwrapped.
    // portal.animations stays false: the switch can only have come from the value in the signal.
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
    signal << QStringLiteral("org.gnome.desktop.interface") << QStringLiteral("enable-animations")
           << QVariant::fromValue(QDBusVariant(true));
    ASSERT_TRUE(portalBus.send(signal));
    EXPECT_TRUE(testsupport::waitUntil([&] { return !motion.enabled(); }));

    // Other keys change nothing; a test's override wins until it is lifted.
    const int before = changed.count();
    QDBusMessage other = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
    other << QStringLiteral("org.gnome.desktop.interface") << QStringLiteral("gtk-theme")
          << QVariant::fromValue(QDBusVariant(QStringLiteral("Adwaita")));
    portalBus.send(other);
    testsupport::settle(200);
    EXPECT_EQ(changed.count(), before);
    // The desktop last said animations on, so true can only come from the override, and lifting it
    // falls back to false.
    motion.setOverride(true);
    EXPECT_TRUE(motion.enabled());
    motion.setOverride(std::nullopt);
    EXPECT_FALSE(motion.enabled());
}

} // namespace

#include "ReduceMotionFakePortalDbusTest.moc"
