/*
 * Cleans a fenced block of entries out of the hosts file and publishes the outcome as Qt
 * properties. The removal path reads the file first, stops early when the start fence is absent,
 * and otherwise goes through applyDomains, which tries the helper and then, only if interactive,
 * pkexec. This process only reads the hosts file; the write is requested from the helper or from a
 * root run of this same program. Failing steps in applyDomains and the pkexec path leave their
 * message in the last error before returning false.
 */
#include "MacWebsiteBlocker.h"

#include "CommandRunner.h"
#include "HostsFileWriter.h"
#include "HostsHelperClient.h"
#include "HostsHelperService.h"
#include "ManagedHostsBlock.h"

#include "platform/ProcessInfo.h"

#include <QFile>
#include <QLoggingCategory>
#include <QStringDecoder>

Q_LOGGING_CATEGORY(lcWebsiteBlocker, "com.quorvanel.MacWebsiteBlocker")

namespace webblock {

namespace {

    // pkexec's own exit codes: the user dismissed the prompt, or authorisation
    // could not be obtained (wrong password, not an administrator, no agent).
    constexpr int kPkexecDismissed = 126;
    constexpr int kPkexecNotAuthorized = 127;

    // Picks the last line with visible text, trimmed, or an empty string if there is none.
    // "warning\nrefused\n  \n" gives "refused": SkipEmptyParts drops the empty piece, and the loop
    // passes over the line of spaces.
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
    // Created on the first call and never deleted, so the object stays valid for code that still
    // runs while the program shuts down.
    static MacWebsiteBlocker* instance = new MacWebsiteBlocker;
    return *instance;
}

QString MacWebsiteBlocker::fenceStart() { return ManagedHostsBlock::fenceStart(); }

QString MacWebsiteBlocker::fenceEnd() { return ManagedHostsBlock::fenceEnd(); }

QString MacWebsiteBlocker::domainsRefusedMessage()
{
    return QStringLiteral("Only removing the old website block is supported");
}

QString MacWebsiteBlocker::legacyPrompt()
{
    return QStringLiteral("Quorvanel needs your password once to remove website blocks an older version wrote "
                          "into the hosts file. This does not turn protection off.");
}

QString MacWebsiteBlocker::defaultPrompt()
{
    return QStringLiteral("Quorvanel needs your admin password to update this computer's hosts file.");
}

// Like the two setters below, it stores the value before emitting, so a connected slot reads the
// new state, and stays silent when nothing changed.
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

// Gives nothing on an open error, a read error or invalid UTF-8. readAll can return partial data
// when reading fails, so file.error() is checked as well; otherwise a cut-off text could pass for
// the whole file.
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
    // The empty list asks for removal only. On failure the message set by applyDomains is kept,
    // since the clearing below is not reached.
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
    // Judged from the file as reread, not from the reported success. One pass removes only the
    // first complete block, so with two blocks the second fence is still found and the result is
    // false.
    co_return !after->contains(fenceStart());
}

// The parameters are taken by value because the coroutine can suspend, and a reference to a
// caller's temporary could dangle by the time it resumes.
QCoro::Task<bool> MacWebsiteBlocker::applyDomains(QStringList domains, bool interactive, std::optional<QString> reason)
{
    if (!domains.isEmpty()) {
        setLastError(domainsRefusedMessage());
        co_return false;
    }
    const auto current = readHostsFile();
    if (!current) {
        setLastError(QStringLiteral("Could not read /etc/hosts"));
        co_return false;
    }
    // Root works this out again from the file as it then is; this copy only
    // spares the user a prompt for a result root would refuse.
    const QString text = ManagedHostsBlock::hostsText(ManagedHostsBlock::strip(*current), domains);
    if (!HostsFileWriter::passesSanityCheck(text.toUtf8())) {
        setLastError(HostsFileWriter::refusalMessage());
        co_return false;
    }

    // The helper comes first; pkexec is reached only when it fails and the user may be asked.
    if (co_await HostsHelperClient::shared().applyHostsFileViaHelper(interactive))
        co_return true;
    if (!interactive) {
        setLastError(QStringLiteral("Hosts helper is not approved yet."));
        co_return false;
    }
    co_return co_await runAdministratorCommand(reason.value_or(defaultPrompt()));
}

QString MacWebsiteBlocker::stripManagedBlock(const QString& text) { return ManagedHostsBlock::strip(text); }

QCoro::Task<bool> MacWebsiteBlocker::runAdministratorCommand(QString prompt)
{
    qCInfo(lcWebsiteBlocker, "Asking for administrator rights: %s", qUtf8Printable(prompt));
    const QString executable = HostsHelperService::ownExecutable();
    if (executable.isEmpty()) {
        setLastError(QStringLiteral("Cannot tell which program to run as administrator"));
        co_return false;
    }
    QStringList arguments { executable, QString::fromLatin1(platform::ProcessInfo::kHostsHelperArgument),
        QStringLiteral("--install-hosts-file") };
    // The path is passed along only when it differs from the default, so a normal run carries just
    // the two fixed arguments.
    if (m_hostsPath != HostsHelperService::defaultHostsPath())
        arguments << QStringLiteral("--hosts-file") << m_hostsPath;

    const CommandRunner::Result result = co_await CommandRunner::run(QStringLiteral("/usr/bin/pkexec"), arguments);
    // Checked before the exit code, which means nothing for a process that never started.
    if (!result.started) {
        // Nothing ran, so nothing was installed.
        const QString message
            = result.errorString.isEmpty() ? QStringLiteral("Unknown administrator prompt error") : result.errorString;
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
        setLastError(QStringLiteral("Admin password incorrect. If your account is a standard user, you need an "
                                    "administrator's name and password."));
        co_return false;
    }
    // Other exit codes are explained by the last line of standard error, then the runner's error
    // string, then a fixed text, so the message is never empty.
    QString message = lastLine(result.standardError);
    if (message.isEmpty())
        message
            = result.errorString.isEmpty() ? QStringLiteral("Unknown administrator prompt error") : result.errorString;
    qCCritical(lcWebsiteBlocker, "Administrator command error (%d): %s", result.exitCode, qUtf8Printable(message));
    setLastError(message);
    co_return false;
}

} // namespace webblock
