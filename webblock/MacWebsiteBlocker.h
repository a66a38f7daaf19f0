#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace webblock {

// Finds the block of entries that earlier versions fenced into the hosts
// file and removes it, leaving the user's own lines alone. The removal is
// done as root by the hosts helper or, when the user may be asked, by an
// administrator prompt (pkexec); both read the file themselves and apply
// the same rules (ManagedHostsBlock), so nothing is handed to root as text.
class MacWebsiteBlocker : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isActive READ isActive NOTIFY isActiveChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
    Q_PROPERTY(int lastAppliedDomains READ lastAppliedDomains NOTIFY lastAppliedDomainsChanged)

public:
    static MacWebsiteBlocker& shared();

    static QString fenceStart(); // "# Quorvanel-start — managed, do not edit"
    static QString fenceEnd(); // "# Quorvanel-end"
    static QString legacyPrompt();
    static QString defaultPrompt();

    bool isActive() const { return m_isActive; }
    std::optional<QString> lastError() const { return m_lastError; }
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    int lastAppliedDomains() const { return m_lastAppliedDomains; }

    // The file managed; /etc/hosts except in tests.
    QString hostsPath() const { return m_hostsPath; }
    void setHostsPath(const QString& path) { m_hostsPath = path; }

    // True when no managed block is left in the hosts file afterwards.
    QCoro::Task<bool> removeLegacyBlocks(bool interactive);
    // True when the hosts file is without its first block afterwards. Root
    // only ever removes a block, so a non-empty `domains` is refused.
    QCoro::Task<bool> applyDomains(QStringList domains, bool interactive, std::optional<QString> reason);

    // The text without its first complete fenced block; an unterminated
    // block leaves the text as it is.
    static QString stripManagedBlock(const QString& text);
    static QString domainsRefusedMessage(); // "Only removing the old website block is supported"

    // Removes the block as root through pkexec; the prompt text only
    // reaches the log, since pkexec shows its own.
    QCoro::Task<bool> runAdministratorCommand(QString prompt);

Q_SIGNALS:
    void isActiveChanged();
    void lastErrorChanged();
    void lastAppliedDomainsChanged();

private:
    MacWebsiteBlocker();

    void setActive(bool active);
    void setLastError(std::optional<QString> error);
    void setLastAppliedDomains(int count);
    std::optional<QString> readHostsFile() const;

    bool m_isActive = false;
    std::optional<QString> m_lastError;
    int m_lastAppliedDomains = 0;
    QString m_hostsPath;
};

} // namespace webblock
