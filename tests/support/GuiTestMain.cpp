// Main for tests that put real windows on a real X server: a QGuiApplication
// on xcb when a display exists (the suite's default platform is offscreen).
#include <QGuiApplication>
#include <QTemporaryDir>

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QUORVANEL_KEYCHAIN"))
        qputenv("QUORVANEL_KEYCHAIN", "file");
    QTemporaryDir home;
    if (qEnvironmentVariableIsEmpty("QUORVANEL_HOME"))
        qputenv("QUORVANEL_HOME", home.path().toLocal8Bit());
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    // A call through a service no start-up installed is a fault of the test's
    // set-up or of the wiring, never a state to pass over.
    testsupport::failOnWiringFaults();
    return RUN_ALL_TESTS();
}
