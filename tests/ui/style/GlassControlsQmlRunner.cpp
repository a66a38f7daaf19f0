// Runs the glass controls' Qt Quick tests (qml/tst_*.qml) in real windows on
// the X server, drawn through OpenGL (under Xvfb: Mesa llvmpipe), the only
// way the shaders draw.
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>
#include <QQuickWindow>
#include <QSGRendererInterface>

Q_IMPORT_QML_PLUGIN(Quorvanel_StylePlugin)

namespace {

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    }
};

} // namespace

QUICK_TEST_MAIN_WITH_SETUP(glasscontrols, Setup)

#include "GlassControlsQmlRunner.moc"
