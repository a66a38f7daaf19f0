/*
 * Turns a termination signal into a normal quit through a pipe: the handler writes the signal
 * number as one byte, and a notifier in the event loop reads it, logs it and quits the
 * application.
 */
#include "TerminationSignals.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcSignals, "com.quorvanel.TerminationSignals")

namespace platform {
namespace {

    int g_pipe[2] = { -1, -1 };

    // Only async-signal-safe work here: the quit happens on the main thread.
    void onSignal(int signal)
    {
        const unsigned char byte = static_cast<unsigned char>(signal);
        [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    }

} // namespace

void quitOnTerminationSignals()
{
    // A read end that is already open means an earlier call did the setup.
    if (g_pipe[0] >= 0 || !QCoreApplication::instance())
        return;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcSignals) << "Cannot watch for termination signals";
        return;
    }
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        unsigned char byte = 0;
        while (::read(g_pipe[0], &byte, 1) == 1)
            qCInfo(lcSignals) << "Signal" << int(byte) << "- quitting";
        QCoreApplication::quit();
    });
    // The handlers are installed last, so that the pipe and its notifier exist by the time one can
    // run.
    struct sigaction action { };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : { SIGTERM, SIGINT, SIGHUP })
        ::sigaction(signal, &action, nullptr);
}

} // namespace platform
