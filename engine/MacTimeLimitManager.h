/*
 * Declares the object that is fed seconds of use and answers whether an application has used up
 * its day. Usage is keyed by the same identity string that a limit carries as its bundleID.
 */
#pragma once

#include "AppTimeLimit.h"

#include <QHash>
#include <QObject>

// Per-application daily allowances and today's foreground seconds.
class MacTimeLimitManager : public QObject {
    Q_OBJECT
public:
    static inline const QString kLimitsKey = QStringLiteral("mac.timeLimits.v1");
    static inline const QString kUsageKey = QStringLiteral("mac.timeLimitUsage.v1");
    static inline const QString kUsageDateKey = QStringLiteral("mac.timeLimitUsageDate.v1");

    static MacTimeLimitManager& shared();

    const QList<AppTimeLimit>& limits() const { return m_limits; }
    // Can still hold yesterday's seconds until a later call notices the new day.
    const QHash<QString, double>& usageToday() const { return m_usageToday; }

    void addUsage(const QString& identity, double seconds);
    // Not const: asking can start a new day, which clears the usage and writes to the store.
    bool isLimitReached(const QString& identity);
    void reloadFromDefaults();

    // Creation steps, public so a test can start the manager over.
    void loadLimits();
    void loadUsage();

signals:
    void limitsChanged();
    void usageTodayChanged();

private:
    MacTimeLimitManager();
    void rollOverIfNeeded();
    void persistUsage();
    bool storedDateIsToday() const;
    std::optional<QHash<QString, double>> storedUsage() const;
    void setUsage(const QHash<QString, double>& usage);

    QList<AppTimeLimit> m_limits;
    QHash<QString, double> m_usageToday;
};
