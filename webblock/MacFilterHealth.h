#pragma once

#include <QObject>
#include <QString>

namespace webblock {

// What is wrong with the website filter, in enough detail to tell the user
// what to do about it. Only `notRunning` carries a reason.
class MacFilterHealth {
    Q_GADGET
public:
    enum class Kind {
        notRunning,
        working,
        developmentRun,
        needsProgramsFolder,
        needsExtensionApproval,
        extensionDisabled,
        filterTurnedOff,
        // This computer cannot run the filter service at all (no systemd,
        // no polkit, no iptables); the reason says which and what fixes it.
        unavailable,
    };
    Q_ENUM(Kind)

    MacFilterHealth() = default;
    static MacFilterHealth notRunning(QString reason) { return MacFilterHealth(Kind::notRunning, std::move(reason)); }
    static MacFilterHealth unavailable(QString reason) { return MacFilterHealth(Kind::unavailable, std::move(reason)); }
    static MacFilterHealth of(Kind kind) { return MacFilterHealth(kind, {}); }

    Kind kind() const { return m_kind; }
    QString reason() const { return m_reason; }

    bool operator==(const MacFilterHealth& other) const
    {
        return m_kind == other.m_kind
            && ((m_kind != Kind::notRunning && m_kind != Kind::unavailable) || m_reason == other.m_reason);
    }

private:
    MacFilterHealth(Kind kind, QString reason)
        : m_kind(kind)
        , m_reason(std::move(reason))
    {
    }

    Kind m_kind = Kind::filterTurnedOff;
    QString m_reason;
};

} // namespace webblock
