// Runs the tray panel's Qt Quick tests (qml/tst_*.qml) in real windows on the
// X server, against the real engine and the real passcode store (PIN 1234,
// file keychain) in a private QUORVANEL_HOME.
#include "ui/shell/TrayPanelModel.h"

#include "EveryNightSchedule.h"

#include "engine/BlocklistApp.h"
#include "engine/MacBlocklistManager.h"
#include "engine/MacProtectionEngine.h"
#include "engine/MacScheduleManager.h"
#include "platform/Clock.h"
#include "support/Futures.h"
#include "ui/settings/MacPasscodeManager.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(Quorvanel_StylePlugin)
Q_IMPORT_QML_PLUGIN(Quorvanel_ShellPlugin)

namespace {

class Fixture : public QObject {
    Q_OBJECT
    Q_PROPERTY(TrayPanelModel* model READ model CONSTANT)
public:
    Fixture()
    {
        TrayPanelModel::Sources sources;
        m_model = new TrayPanelModel(sources, this);
    }
    TrayPanelModel* model() const { return m_model; }

    Q_INVOKABLE void blockAnApp()
    {
        BlocklistApp app;
        app.id = QStringLiteral("org.example.Chat");
        app.name = QStringLiteral("Chat");
        app.path = QStringLiteral("/usr/share/applications/org.example.Chat.desktop");
        MacBlocklistManager::shared().setBlocked(app, true);
        m_model->refresh();
    }
    Q_INVOKABLE bool quickBlockRunning() const
    {
        return !MacProtectionEngine::shared().activeQuickBlocks(platform::Clock::now()).isEmpty();
    }

    // Two days on at 10:50, past any quick block an earlier test started:
    // app blocking goes on and off while a schedule from 11:00 covers the
    // same app, so only the blocking cooldown blocks now.
    Q_INVOKABLE void switchOffBeforeASchedule()
    {
        platform::Clock::setNow(QDateTime(QDate::currentDate().addDays(2), QTime(10, 50)));
        blockAnApp();
        MacScheduleManager::shared().add(everyNightSchedule(11, 7, { QStringLiteral("org.example.Chat") }));
        auto& engine = MacProtectionEngine::shared();
        engine.turnOnAppBlocking();
        engine.turnOffAppBlocking();
        m_model->refresh();
    }
    Q_INVOKABLE int wrongAttempts() const { return MacPasscodeManager::shared().wrongAttempts(); }
    Q_INVOKABLE void clearWrongAttempts() { MacPasscodeManager::shared().clearWrongAttempts(); }

private:
    TrayPanelModel* m_model = nullptr;
};

class Setup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        if (qEnvironmentVariableIsEmpty("QUORVANEL_HOME"))
            qputenv("QUORVANEL_HOME", m_home.path().toLocal8Bit());
        qputenv("QUORVANEL_KEYCHAIN", "file");
    }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        auto& passcode = MacPasscodeManager::shared();
        passcode.setIterations(1000);
        testsupport::resultOf(passcode.setPasscode(QStringLiteral("1234")));
        engine->rootContext()->setContextProperty(QStringLiteral("fixture"), new Fixture);
    }

private:
    QTemporaryDir m_home;
};

} // namespace

QUICK_TEST_MAIN_WITH_SETUP(traypanel, Setup)

#include "TrayPanelQmlRunner.moc"
