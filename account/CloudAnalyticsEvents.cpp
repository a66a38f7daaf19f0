/*
 * Fixes the event names and parameter keys in one place and passes each event to
 * CloudAnalyticsSink, which forwards it to whatever analytics is installed. The method and reason
 * texts go through unchanged, so callers decide their spelling.
 */
#include "CloudAnalyticsEvents.h"

#include "account/CloudAnalyticsSink.h"

void logSignUpEvent(const QString& method)
{
    CloudAnalyticsSink::logEvent(QStringLiteral("sign_up"), { { QStringLiteral("method"), method } });
}

void logLoginEvent(const QString& method)
{
    CloudAnalyticsSink::logEvent(QStringLiteral("login"), { { QStringLiteral("method"), method } });
}

void logAuthFailedEvent(const QString& method, const QString& reason)
{
    CloudAnalyticsSink::logEvent(
        QStringLiteral("auth_failed"), { { QStringLiteral("method"), method }, { QStringLiteral("reason"), reason } });
}

void logStreakResetEvent(const QString& reason)
{
    CloudAnalyticsSink::logEvent(QStringLiteral("streak_reset"), { { QStringLiteral("reason"), reason } });
}
