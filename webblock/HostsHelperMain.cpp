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

    struct Options {
        QString socketPath = HostsHelperService::defaultSocketPath();
        QString hostsPath = HostsHelperService::defaultHostsPath();
        bool registerService = false;
        QString stagedFile;
    };

    std::optional<Options> parse(int argc, char* argv[])
    {
        Options options;
        for (int i = 1; i < argc; ++i) {
            const QString argument = QString::fromLocal8Bit(argv[i]);
            auto value = [&](QString* target) {
                if (i + 1 >= argc)
                    return false;
                *target = QString::fromLocal8Bit(argv[++i]);
                return !target->isEmpty();
            };
            if (argument == QLatin1String(platform::ProcessInfo::kHostsHelperArgument))
                continue;
            if (argument == QLatin1String("--socket")) {
                if (!value(&options.socketPath))
                    return std::nullopt;
            } else if (argument == QLatin1String("--hosts-file")) {
                if (!value(&options.hostsPath))
                    return std::nullopt;
            } else if (argument == QLatin1String("--install-hosts-file")) {
                if (!value(&options.stagedFile))
                    return std::nullopt;
            } else if (argument == QLatin1String("--register-service")) {
                options.registerService = true;
            } else {
                std::fprintf(stderr, "quorvanel: unknown hosts-helper option %s\n", argv[i]);
                return std::nullopt;
            }
        }
        return options;
    }

    // The administrator fallback: pkexec started us as root on a text the user's
    // process staged. PKEXEC_UID names that user; the staged file must be theirs.
    int installStagedFile(const Options& options)
    {
        std::optional<uint> owner;
        bool ok = false;
        const uint uid = qEnvironmentVariable("PKEXEC_UID").toUInt(&ok);
        if (ok)
            owner = uid;
        QString error;
        const auto text = HostsFileWriter::readUntrustedFile(options.stagedFile, owner, &error);
        if (!text) {
            std::fprintf(stderr, "%s\n", qUtf8Printable(error));
            return 1;
        }
        if (!HostsFileWriter::passesSanityCheck(*text)) {
            std::fprintf(stderr, "%s\n", qUtf8Printable(HostsFileWriter::refusalMessage()));
            return 1;
        }
        if (const auto failure = HostsFileWriter::writeAtomically(options.hostsPath, *text)) {
            std::fprintf(stderr, "%s\n", qUtf8Printable(*failure));
            return 1;
        }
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
    if (!QCoreApplication::instance())
        application = std::make_unique<QCoreApplication>(argc, argv);

    if (!options->stagedFile.isEmpty())
        return installStagedFile(*options);

    if (options->registerService) {
        QString error;
        if (!HostsHelperService::install(
                QCoreApplication::applicationFilePath(), HostsHelperService::defaultUnitDirectory(), &error)) {
            std::fprintf(stderr, "%s\n", qUtf8Printable(error));
            return 1;
        }
        return 0;
    }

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
