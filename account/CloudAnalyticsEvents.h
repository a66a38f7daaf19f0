#pragma once

#include <QString>

// The account events of the cloud analytics service whose parameters are
// built in one place. They never fail and never wait.
void logSignUpEvent(const QString& method);
void logLoginEvent(const QString& method);
void logAuthFailedEvent(const QString& method, const QString& reason);
void logStreakResetEvent(const QString& reason);
