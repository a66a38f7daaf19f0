/*
 * Turns a status into its display text and back, with one switch as the source for both
 * directions.
 */
#include "ProtectionStatus.h"

namespace protectionstatus {

QString rawValue(ProtectionStatus status)
{
    switch (status) {
    case ProtectionStatus::inactive:
        return QStringLiteral("Inactive");
    case ProtectionStatus::activating:
        return QStringLiteral("Activating...");
    case ProtectionStatus::active:
        return QStringLiteral("Active");
    case ProtectionStatus::deactivating:
        return QStringLiteral("Deactivating...");
    }
    return {};
}

std::optional<ProtectionStatus> fromRawValue(const QString& raw)
{
    // A new status has to be listed here too, or its text would give no status.
    for (auto s : { ProtectionStatus::inactive, ProtectionStatus::activating, ProtectionStatus::active,
             ProtectionStatus::deactivating }) {
        if (rawValue(s) == raw)
            return s;
    }
    return std::nullopt;
}

} // namespace protectionstatus
