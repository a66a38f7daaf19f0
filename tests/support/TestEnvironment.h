#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace testsupport {

// Gives every test its own QUORVANEL_HOME so no test sees another's state,
// and re-opens the settings store there.
class IsolatedHome : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    QString home() const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_inherited;
};

// Path of the running test executable, for tests that start themselves as a
// second process.
QString selfExecutable();

// Environment for a child that must share `home` with its parent test.
QProcessEnvironment childEnvironment(const QString& home);

// Points this process's cloud configuration at a local stand-in of the
// cloud service (written into `home`); false when the file can't be written.
bool useLocalCloudService(const QString& home, const QString& baseUrl);

// Quitting the program leaves its blocking agent running, as it should: a
// test that started the program stops the agent of its home, and waits
// until it is gone.
void stopEnforcerAgent();

// Runs `program` with `arguments` and waits; returns its exit code, or -1.
int runProcess(
    const QString& program, const QStringList& arguments, int timeoutMs = 30000, QByteArray* output = nullptr);

// Runs the event loop until `done` holds; false when `timeoutMs` passed first.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// As waitUntil, but sleeps between looks instead of turning the event loop:
// for a wait during which nothing else of this process may run (a hook that
// holds its caller, a count of processes another one starts).
bool waitUntilBlocking(const std::function<bool()>& done, int timeoutMs = 5000);

// Runs the event loop for `ms` milliseconds, so queued work gets its turn.
void settle(int ms);

// Makes a wiring fault (a critical message under com.quorvanel.Wiring: a
// call through a hook no start-up installed) fail the running test; every
// other message goes on to the handler that was there before. A test that
// expects the fault installs its own handler for the call.
void failOnWiringFaults();

// Keeps this test program off the session bus, whose other test processes'
// announcements would reach it at random moments. Called by a static
// initialiser, before anything connects: it returns true for that.
bool leaveTheSessionBus();

} // namespace testsupport
