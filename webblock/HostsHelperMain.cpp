/*
 * Runs the privileged role of the executable in one of three ways: a single removal of the block,
 * an installation of the service, or the listening helper. parse turns the command line into
 * Options, and runHostsHelper picks the way from them, the removal before the installation. The
 * first two return at once with 0 or 1, while the listener stays in the event loop until the
 * application quits. A bad command line gives 2 before anything is touched.
 */
#include "HostsHelperMain.h"

#include "HostsFileWriter.h"
#include "HostsHelperListener.h"
#include "HostsHelperService.h"

#include "platform/ProcessInfo.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstdio>
#include <memory>
#include <optional>

Q_LOGGING_CATEGORY(lcHostsHelperMain, "com.quorvanel.HostsHelper")

namespace webblock {

namespace {

    // The defaults describe the installed service, so its command line needs nothing beyond the
    // role argument.
    struct Options {
        QString socketPath = HostsHelperService::defaultSocketPath();
        QString hostsPath = HostsHelperService::defaultHostsPath();
        bool registerService = false;
        bool removeBlockOnce = false;
    };

    std::optional<Options> parse(int argc, char* argv[])
    {
        Options options;
        for (int i = 1; i < argc; ++i) {
            const QString argument = QString::fromLocal8Bit(argv[i]);
            // Takes the word after the option and moves the shared index on, so the loop does not
            // read that word as an option. With "--socket /tmp/a" at 1 and 2, i becomes 2 here and
            // the loop goes on at 3. A missing or empty value fails the whole parse.
            auto value = [&](QString* target) {
                if (i + 1 >= argc)
                    return false;
                *target = QString::fromLocal8Bit(argv[++i]);
                return !target->isEmpty();
            };
            // The role argument has already done its work by the time we get here and is accepted
            // at any position.
            if (argument == QLatin1String(platform::ProcessInfo::kHostsHelperArgument))
                continue;
            if (argument == QLatin1String("--socket")) {
                if (!value(&options.socketPath))
                    return std::nullopt;
            } else if (argument == QLatin1String("--hosts-file")) {
                if (!value(&options.hostsPath))
                    return std::nullopt;
            } else if (argument == QLatin1String("--install-hosts-file")) {
                options.removeBlockOnce = true;
            } else if (argument == QLatin1String("--register-service")) {
                options.registerService = true;
            } else {
                // An unknown option stops the helper instead of being skipped, so a mistyped one
                // cannot turn a one-time task into a running listener.
                std::fprintf(stderr, "quorvanel: unknown hosts-helper option %s\n", argv[i]);
                return std::nullopt;
            }
        }
        return options;
    }

    // The administrator fallback: pkexec started us as root. It does exactly
    // what the helper service would, reading the hosts file itself; nothing
    // the user's process prepared is taken as the new file.
    int removeBlockOnce(const Options& options)
    {
        const HostsFileWriter::Outcome outcome = HostsFileWriter::removeManagedBlock(options.hostsPath);
        if (!outcome.ok) {
            std::fprintf(stderr, "%s\n", qUtf8Printable(outcome.message));
            return 1;
        }
        if (outcome.written)
            HostsFileWriter::flushResolverCache();
        return 0;
    }

} // namespace

int runHostsHelper(int argc, char* argv[])
{
    const auto options = parse(argc, argv);
    if (!options)
        return 2;

    // Tests run the helper inside a process that already has an application.
    std::unique_ptr<QCoreApplication> application;
    // It has to exist before the steps below: the installation asks it for the executable's path
    // and the listener needs its event loop. Being declared before the listener, it is also
    // destroyed after it.
    if (!QCoreApplication::instance())
        application = std::make_unique<QCoreApplication>(argc, argv);

    if (options->removeBlockOnce)
        return removeBlockOnce(*options);

    if (options->registerService) {
        QString error;
        // The unit is made to point at the executable running now, so the service later starts the
        // same path that the administrator approved.
        if (!HostsHelperService::install(
                QCoreApplication::applicationFilePath(), HostsHelperService::defaultUnitDirectory(), &error)) {
            std::fprintf(stderr, "%s\n", qUtf8Printable(error));
            return 1;
        }
        return 0;
    }

    // Lives on this stack frame for as long as exec runs; leaving the function closes the server.
    HostsHelperListener listener(options->socketPath, options->hostsPath);
    QString error;
    if (!listener.listen(&error)) {
        qCCritical(lcHostsHelperMain, "Hosts helper cannot listen on %s: %s", qUtf8Printable(options->socketPath),
            qUtf8Printable(error));
        return 1;
    }
    qCInfo(lcHostsHelperMain, "Hosts helper listening");
    return QCoreApplication::exec();
}

} // namespace webblock
