// Runs the glass controls' Qt Quick tests (qml/tst_*.qml) in real windows on
// the X server, drawn through OpenGL (under Xvfb: Mesa llvmpipe), the only
// way the shaders draw; and once more with the software renderer, where the
// controls fall back to their flat look and must work the same.
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(Quorvanel_StylePlugin)

namespace {

class Setup : public QObject {
    Q_OBJECT
public:
    Setup()
    {
        if (qEnvironmentVariableIsEmpty("QUORVANEL_HOME"))
            qputenv("QUORVANEL_HOME", m_home.path().toLocal8Bit());
    }

public slots:
    void applicationAvailable()
    {
        // The flat run asks for the software renderer instead.
        if (qEnvironmentVariable("QT_QUICK_BACKEND") != QLatin1String("software"))
            QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    }

    // Qt 6.4 does not look for modules in the resources by itself.
    void qmlEngineAvailable(QQmlEngine* engine) { engine->addImportPath(QStringLiteral("qrc:/qt/qml")); }

private:
    QTemporaryDir m_home;
};

} // namespace

QUICK_TEST_MAIN_WITH_SETUP(glasscontrols, Setup)

#include "GlassControlsQmlRunner.moc"
