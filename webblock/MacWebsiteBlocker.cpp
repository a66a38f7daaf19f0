#include "MacWebsiteBlocker.h"

#include "CommandRunner.h"
#include "HostsFileWriter.h"
#include "HostsHelperClient.h"
#include "HostsHelperService.h"

#include "platform/ProcessInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStringDecoder>
#include <QUuid>

Q_LOGGING_CATEGORY(lcWebsiteBlocker, "com.quorvanel.MacWebsiteBlocker")

namespace webblock {

namespace {

    // pkexec's own exit codes: the user dismissed the prompt, or authorisation
    // could not be obtained (wrong password, not an administrator, no agent).
    constexpr int kPkexecDismissed = 126;
    constexpr int kPkexecNotAuthorized = 127;

    QString lastLine(const QByteArray& output)
    {
        const QStringList lines = QString::fromUtf8(output).split(u'\n', Qt::SkipEmptyParts);
        for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
            const QString line = it->trimmed();
            if (!line.isEmpty())
                return line;
        }
        return {};
    }

} // namespace

MacWebsiteBlocker::MacWebsiteBlocker()
    : m_hostsPath(HostsHelperService::defaultHostsPath())
{
}

MacWebsiteBlocker& MacWebsiteBlocker::shared()
{
    static MacWebsiteBlocker* instance = new MacWebsiteBlocker;
    return *instance;
}

QString MacWebsiteBlocker::fenceStart() { return QString::fromUtf8("# Quorvanel-start \u2014 managed, do not edit"); }

QString MacWebsiteBlocker::fenceEnd() { return QStringLiteral("# Quorvanel-end"); }

QString MacWebsiteBlocker::legacyPrompt()
{
    return QStringLiteral("Quorvanel needs your password once to remove website blocks an older version wrote "
                          "into the hosts file. This does not turn protection off.");
}

QString MacWebsiteBlocker::defaultPrompt()
{
    return QStringLiteral("Quorvanel needs your admin password to update your Mac's hosts file and block websites.");
}

void MacWebsiteBlocker::setActive(bool active)
{
    if (m_isActive == active)
        return;
    m_isActive = active;
    Q_EMIT isActiveChanged();
}

void MacWebsiteBlocker::setLastError(std::optional<QString> error)
{
    if (m_lastError == error)
        return;
    m_lastError = std::move(error);
    Q_EMIT lastErrorChanged();
}

void MacWebsiteBlocker::setLastAppliedDomains(int count)
{
    if (m_lastAppliedDomains == count)
        return;
    m_lastAppliedDomains = count;
    Q_EMIT lastAppliedDomainsChanged();
}

std::optional<QString> MacWebsiteBlocker::readHostsFile() const
{
    QFile file(m_hostsPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(file.readAll());
    if (decoder.hasError() || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return text;
}

QCoro::Task<bool> MacWebsiteBlocker::removeLegacyBlocks(bool interactive)
{
    const auto text = readHostsFile();
    if (!text || !text->contains(fenceStart())) {
        setActive(false);
        co_return true;
    }
    if (!co_await applyDomains(QStringList(), interactive, legacyPrompt()))
        co_return false;

    setActive(false);
    setLastAppliedDomains(0);
    setLastError(std::nullopt);
    const auto after = readHostsFile();
    if (!after) {
        // We just rewrote it; a file we cannot read back is not known clean.
        setLastError(QStringLiteral("Could not read /etc/hosts"));
        co_return false;
    }
    co_return !after->contains(fenceStart());
}

QCoro::Task<bool> MacWebsiteBlocker::applyDomains(QStringList domains, bool interactive, std::optional<QString> reason)
{
    const auto current = readHostsFile();
    if (!current) {
        setLastError(QStringLiteral("Could not read /etc/hosts"));
        co_return false;
    }
    const QString rest = stripManagedBlock(*current);
    QString block;
    if (!domains.isEmpty()) {
        QStringList lines { fenceStart() };
        for (const QString& domain : domains) {
            lines << QStringLiteral("127.0.0.1\t") + domain;
            lines << QStringLiteral("::1\t") + domain;
        }
        lines << fenceEnd();
        block = u'\n' + lines.join(u'\n') + u'\n';
    }
    const QString text = rest.trimmed() + block + u'\n';

    const QString staged = QDir::tempPath() + QStringLiteral("/quorvanel-hosts-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".tmp");
    QSaveFile stage(staged);
    if (!stage.open(QIODevice::WriteOnly) || stage.write(text.toUtf8()) < 0 || !stage.commit()) {
        setLastError(QStringLiteral("Could not write temp file: ") + stage.errorString());
        co_return false;
    }

    if (co_await HostsHelperClient::shared().applyHostsFileViaHelper(text, interactive)) {
        removeTemporaryFile(staged);
        co_return true;
    }
    if (!interactive) {
        setLastError(QStringLiteral("Hosts helper is not approved yet."));
        removeTemporaryFile(staged);
        co_return false;
    }
    // The helper may have failed because it refused the text; the prompt must
    // not install what the helper would not.
    if (!HostsFileWriter::passesSanityCheck(text.toUtf8())) {
        setLastError(HostsFileWriter::refusalMessage());
        removeTemporaryFile(staged);
        co_return false;
    }
    const bool installed = co_await runAdministratorCommand(staged, reason.value_or(defaultPrompt()));
    removeTemporaryFile(staged);
    co_return installed;
}

QString MacWebsiteBlocker::stripManagedBlock(const QString& text)
{
    QStringList lines = text.split(u'\n');
    const QString start = fenceStart();
    const QString end = fenceEnd();
    qsizetype first = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).startsWith(start)) {
            first = i;
            break;
        }
    }
    if (first < 0)
        return text;
    qsizetype last = -1;
    for (qsizetype i = first; i < lines.size(); ++i) {
        if (lines.at(i).startsWith(end)) {
            last = i;
            break;
        }
    }
    if (last < 0)
        return text;
    lines.remove(first, last - first + 1);
    return lines.join(u'\n');
}

QCoro::Task<bool> MacWebsiteBlocker::runAdministratorCommand(QString stagedFile, QString prompt)
{
    qCInfo(lcWebsiteBlocker, "Asking for administrator rights: %s", qUtf8Printable(prompt));
    QStringList arguments { QCoreApplication::applicationFilePath(),
        QString::fromLatin1(platform::ProcessInfo::kHostsHelperArgument), QStringLiteral("--install-hosts-file"),
        stagedFile };
    if (m_hostsPath != HostsHelperService::defaultHostsPath())
        arguments << QStringLiteral("--hosts-file") << m_hostsPath;

    const CommandRunner::Result result = co_await CommandRunner::run(QStringLiteral("/usr/bin/pkexec"), arguments);
    if (!result.started) {
        // Nothing ran, so nothing was installed.
        const QString message
            = result.errorString.isEmpty() ? QStringLiteral("Unknown AppleScript error") : result.errorString;
        qCCritical(lcWebsiteBlocker, "Administrator command could not start: %s", qUtf8Printable(message));
        setLastError(message);
        co_return false;
    }
    if (result.exitCode == 0)
        co_return true;
    if (result.exitCode == kPkexecDismissed) {
        qCInfo(lcWebsiteBlocker, "User cancelled admin prompt");
        setLastError(QString::fromUtf8("Admin password was cancelled \u2014 website blocking didn't change."));
        co_return false;
    }
    if (result.exitCode == kPkexecNotAuthorized) {
        qCCritical(lcWebsiteBlocker, "Admin password incorrect");
        setLastError(QStringLiteral("Admin password incorrect. If your Mac account is a Standard user, you need an "
                                    "Administrator's name and password."));
        co_return false;
    }
    QString message = lastLine(result.standardError);
    if (message.isEmpty())
        message = result.errorString.isEmpty() ? QStringLiteral("Unknown AppleScript error") : result.errorString;
    qCCritical(lcWebsiteBlocker, "Administrator command error (%d): %s", result.exitCode, qUtf8Printable(message));
    setLastError(message);
    co_return false;
}

void MacWebsiteBlocker::removeTemporaryFile(const QString& path) { QFile::remove(path); }

} // namespace webblock
