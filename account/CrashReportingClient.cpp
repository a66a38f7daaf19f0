/*
 * Keeps the user id and custom values in file-level variables that live as long as the process,
 * without a lock.
 */
#include "CrashReportingClient.h"

#include <QHash>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCrashReporting, "com.quorvanel.CrashReporting")

namespace {
QString s_userId;
QHash<QString, QString> s_customValues;
}

void CrashReportingClient::setUserId(const QString& userId)
{
    // Setting the same id again writes no second log line.
    if (s_userId == userId)
        return;
    s_userId = userId;
    qCDebug(lcCrashReporting).noquote() << "user id" << (userId.isEmpty() ? QStringLiteral("(cleared)") : userId);
}

QString CrashReportingClient::userId() { return s_userId; }

void CrashReportingClient::setCustomValue(const QString& key, const QString& value)
{
    s_customValues.insert(key, value);
}

// An unknown key gives an empty string.
QString CrashReportingClient::customValue(const QString& key) { return s_customValues.value(key); }
