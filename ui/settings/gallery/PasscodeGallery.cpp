// The lock screen in the gallery: waiting for the PIN, after a wrong one,
// and with a keychain that cannot be read; the setup sheet after two PINs
// that differ, and the sheet that turns the lock off.
#include "tools/screens/ScreenGallery.h"

#include "platform/Keychain.h"
#include "ui/settings/MacPasscodeManager.h"
#include "ui/settings/PasscodeLockViewModel.h"
#include "ui/settings/PasscodeSetupViewModel.h"

#include <QEventLoop>
#include <QFuture>
#include <QQuickItem>
#include <QTimer>

namespace {

// Stores the PIN 2468 in the shared manager and locks it. It returns only once the PIN is stored,
// so the screen is built on finished state.
void seedLocked()
{
    auto& manager = MacPasscodeManager::shared();
    manager.setIterations(1000);
    QFuture<bool> set = manager.setPasscode(QStringLiteral("2468"));
    QEventLoop loop;
    // setPasscode() hands back a future. Handling events between checks lets work that reports
    // through this thread's event loop finish, and the loop ends only when the future does.
    while (!set.isFinished())
        loop.processEvents(QEventLoop::WaitForMoreEvents, 50);
    manager.setLocked(true);
}

// Types through the screen's view model. A root without a `model` of this type is left untouched.
void typeInto(QQuickItem* root, const QString& pin)
{
    if (auto* model = root->property("model").value<PasscodeLockViewModel*>())
        model->setPin(pin);
}

} // namespace

void registerPasscodeGallery(ScreenGallery& gallery)
{
    const QUrl screen(QStringLiteral("qrc:/qt/qml/Quorvanel/Settings/PasscodeLockScreen.qml"));
    GalleryState normal;
    normal.screen = QStringLiteral("passcode");
    normal.state = QStringLiteral("locked");
    normal.source = screen;
    normal.seed = seedLocked;
    // "24" is the first half of the seeded 2468, so the entry is still incomplete.
    normal.prepare = [](QQuickItem* root) { typeInto(root, QStringLiteral("24")); };
    gallery.add(normal);

    GalleryState wrong = normal;
    wrong.state = QStringLiteral("wrong");
    // Four digits, as many as the seeded PIN has, but different ones.
    wrong.prepare = [](QQuickItem* root) { typeInto(root, QStringLiteral("1357")); };
    gallery.add(wrong);

    GalleryState unavailable = normal;
    unavailable.state = QStringLiteral("unavailable");
    unavailable.seed = [] {
        // The PIN is stored before the backend is swapped, because the new one refuses every write
        // and reports each read as unavailable.
        seedLocked();
        MacPasscodeManager::shared().setSecretBackend(
            { [] {
                 return platform::Keychain::Lookup { platform::Keychain::ReadStatus::Unavailable, {} };
             },
                [](const QByteArray&) { return false; }, [] {} });
    };
    // This is the right PIN, so what the screen shows comes from the failed read and not from a
    // wrong entry.
    unavailable.prepare = [](QQuickItem* root) { typeInto(root, QStringLiteral("2468")); };
    gallery.add(unavailable);

    GalleryState mismatch;
    mismatch.screen = QStringLiteral("passcode");
    mismatch.state = QStringLiteral("setup-mismatch");
    mismatch.source = QUrl(QStringLiteral("qrc:/gallery/settings/SetupSheet.qml"));
    mismatch.prepare = [](QQuickItem* root) {
        auto* sheet = root->findChild<QQuickItem*>(QStringLiteral("setupSheet"));
        auto* model = sheet ? sheet->property("model").value<PasscodeSetupViewModel*>() : nullptr;
        if (!model)
            return;
        // The two entries differ in their last two digits, and both are set before confirm()
        // compares them.
        model->setPin1(QStringLiteral("2468"));
        model->setPin2(QStringLiteral("2486"));
        model->confirm();
    };
    gallery.add(mismatch);

    // The sheet that turns the lock off asks for the current PIN.
    GalleryState disabling;
    disabling.screen = QStringLiteral("passcode");
    disabling.state = QStringLiteral("disable");
    disabling.source = mismatch.source;
    // A passcode must exist to be turned off, but the lock itself is lifted again.
    disabling.seed = [] {
        seedLocked();
        MacPasscodeManager::shared().setLocked(false);
    };
    disabling.properties = [](QObject*) { return QVariantMap { { QStringLiteral("enabling"), false } }; };
    gallery.add(disabling);
}
