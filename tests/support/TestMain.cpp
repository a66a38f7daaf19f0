// Shared main for the Qt-based test executables: a GUI-less application
// object (so D-Bus, timers and QCoro work), a private QUORVANEL_HOME and the
// file keychain unless a test asks otherwise.
#include "platform/ProcessInfo.h"

#include <QCoreApplication>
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
    QCoreApplication app(argc, argv);
    // A call through a service no start-up installed is a fault of the test's
    // set-up or of the wiring, never a state to pass over.
    testsupport::failOnWiringFaults();
    return RUN_ALL_TESTS();
}
