#pragma once

#include <QHashFunctions>
#include <QObject>
#include <QString>

#include <optional>

// The engine's connection status; the raw value is the text the screens show.
namespace protectionstatus {
Q_NAMESPACE

enum class ProtectionStatus { inactive, activating, active, deactivating };
Q_ENUM_NS(ProtectionStatus)

QString rawValue(ProtectionStatus status);
// Only the four exact texts ("Activating..." with three full stops) build a status.
std::optional<ProtectionStatus> fromRawValue(const QString& raw);

} // namespace protectionstatus

using protectionstatus::ProtectionStatus;

inline size_t qHash(ProtectionStatus status, size_t seed = 0) noexcept { return ::qHash(int(status), seed); }
