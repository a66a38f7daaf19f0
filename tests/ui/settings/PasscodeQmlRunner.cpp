// Runs the lock screen's Qt Quick tests (qml/tst_*.qml) in a real window on
// the X server, over the real store with a passcode set in a private home.
#include "support/Futures.h"
#include "ui/settings/MacPasscodeManager.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(Quorvanel_StylePlugin)
Q_IMPORT_QML_PLUGIN(Quorvanel_SettingsPlugin)

namespace {

class Setup : public QObject {
    Q_OBJECT
public:
    Setup()
    {
        qputenv("QUORVANEL_HOME", m_home.path().toLocal8Bit());
        qputenv("QUORVANEL_KEYCHAIN", "file");
    }

public slots:
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        auto& passcode = MacPasscodeManager::shared();
        passcode.setIterations(1000);
        testsupport::resultOf(passcode.setPasscode(QStringLiteral("1234")));
        passcode.setLocked(true);
        engine->rootContext()->setContextProperty(QStringLiteral("passcode"), &passcode);
    }

private:
    QTemporaryDir m_home;
};

} // namespace

QUICK_TEST_MAIN_WITH_SETUP(passcode, Setup)

#include "PasscodeQmlRunner.moc"
