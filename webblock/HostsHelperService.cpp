/*
 * Names the helper's systemd unit and its default paths, and installs the unit. install first has
 * the executable judged fit to run as root, builds the unit with unitText, writes it, then has
 * systemd reload and start it. Each step returns on failure with a reason in error, so nothing is
 * written before the executable has passed.
 */
#include "HostsHelperService.h"

#include "HostsFileWriter.h"

#include "platform/InstallLocation.h"
#include "platform/ProgramRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace webblock {

QString HostsHelperService::unitName() { return QStringLiteral("com.trevanholt.Quorvanel.HostsHelper.service"); }

QString HostsHelperService::defaultSocketPath() { return QStringLiteral("/run/quorvanel/hosts-helper.sock"); }

QString HostsHelperService::defaultHostsPath() { return QStringLiteral("/etc/hosts"); }

QString HostsHelperService::defaultUnitDirectory() { return QStringLiteral("/etc/systemd/system"); }

QString HostsHelperService::ownExecutable()
{
    const QString path = QCoreApplication::applicationFilePath();
    // cleanPath works on the text alone: it folds "." and ".." and doubled slashes but does not
    // resolve symbolic links.
    return QDir::isAbsolutePath(path) ? QDir::cleanPath(path) : QString();
}

std::optional<QString> HostsHelperService::unitText(const QString& executable)
{
    if (!QDir::isAbsolutePath(executable))
        return std::nullopt;
    for (const QChar c : executable) {
        // A line break in the path would end the ExecStart line and let the rest be read as a
        // directive of its own, so control characters are refused, not escaped.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return std::nullopt;
    }
    QFile templateFile(QStringLiteral(":/webblock/") + unitName());
    if (!templateFile.open(QIODevice::ReadOnly))
        return std::nullopt;
    QString text = QString::fromUtf8(templateFile.readAll());

    // Inside a quoted ExecStart word systemd still expands % specifiers and
    // $ variables and honours C escapes, so each of those is escaped.
    QString quoted;
    // A path /opt/50%/$x/app becomes /opt/50%%/$$x/app, which systemd reads back as the original.
    // Quotes and backslashes get a backslash in front, and spaces need nothing because the whole
    // word is quoted.
    for (const QChar c : executable) {
        if (c == u'\\' || c == u'"')
            quoted += u'\\';
        if (c == u'%')
            quoted += u'%';
        if (c == u'$')
            quoted += u'$';
        quoted += c;
    }
    // Multiline mode makes ^ and $ match at each line, so just the ExecStart line of the template
    // is replaced and the rest is kept.
    static const QRegularExpression execStart(QStringLiteral("^ExecStart=.*$"), QRegularExpression::MultilineOption);
    text.replace(execStart, QStringLiteral("ExecStart=\"%1\" --quorvanel-hosts-helper").arg(quoted));
    return text;
}

bool HostsHelperService::install(const QString& executable, const QString& unitDirectory, QString* error)
{
    QString reason;
    if (!platform::InstallLocation::isSafeForRoot(executable, &reason)) {
        *error = QStringLiteral("Refusing to run %1 as root: %2").arg(executable, reason);
        return false;
    }
    const auto text = unitText(executable);
    if (!text) {
        *error = QStringLiteral("Cannot describe %1 in a systemd unit").arg(executable);
        return false;
    }
    if (!QDir().mkpath(unitDirectory)) {
        *error = QStringLiteral("Cannot create %1").arg(unitDirectory);
        return false;
    }
    if (const auto failure = HostsFileWriter::writeAtomically(unitDirectory + u'/' + unitName(), text->toUtf8())) {
        *error = *failure;
        return false;
    }
    // The order matters: systemd has to reload before it knows the unit just written, and --now
    // starts it in the same step that enables it. If a step fails the unit file stays on disk;
    // another install writes it again and repeats both steps.
    const QStringList steps[] = {
        { QStringLiteral("daemon-reload") },
        { QStringLiteral("enable"), QStringLiteral("--now"), unitName() },
    };
    const QString systemctl = platform::ProgramRunner::systemProgram(QStringLiteral("systemctl"));
    for (const QStringList& arguments : steps) {
        const auto result = platform::ProgramRunner::run(systemctl, arguments, 60000);
        if (!result.succeeded()) {
            // What systemctl printed is added only when there is something, so the message never
            // ends in a bare colon.
            const QString said = QString::fromLocal8Bit(result.standardError).trimmed();
            *error = QStringLiteral("systemctl %1 failed").arg(arguments.join(u' '))
                + (said.isEmpty() ? QString() : QStringLiteral(": ") + said);
            return false;
        }
    }
    return true;
}

} // namespace webblock
