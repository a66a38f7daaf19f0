#pragma once

#include "platform/RunningApplication.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

class QTimer;

namespace enforcement {

// Seconds each application spends in front today, per application identity,
// kept for the day in the settings store. Both processes have one; only the
// one that counts writes, the other mirrors the stored totals.
class MacUsageTracker : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap usageToday READ usageTodayMap NOTIFY usageTodayChanged)
    Q_PROPERTY(QVariantMap bundleNames READ bundleNamesMap NOTIFY bundleNamesChanged)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
public:
    using RunningApplication = platform::RunningApplication;

    static inline const QString kUsageKey = QStringLiteral("mac.usage.today.v1");
    static inline const QString kDateKey = QStringLiteral("mac.usage.date.v1");
    static inline const QString kNamesKey = QStringLiteral("mac.usage.names.v1");

    // Time in front is credited only in steps longer than this.
    static constexpr double kMinimumCreditSeconds = 0.5;
    static constexpr int kFlushIntervalMsecs = 5000;
    static constexpr double kTopAppsMinimumSeconds = 10.0;

    struct TopApp {
        QString identity;
        QString name;
        double seconds = 0;
    };

    // Created on first use with the stored totals loaded; the focus settings
    // read it through the hooks FocusRuntime installs. Counting starts with
    // start().
    static MacUsageTracker& shared();

    const QHash<QString, double>& usageToday() const { return m_usageToday; }
    const QHash<QString, QString>& bundleNames() const { return m_bundleNames; }
    std::optional<QString> currentBundleID() const { return m_currentBundleID; }
    std::optional<QDateTime> currentStart() const { return m_currentStart; }
    bool isRunning() const { return m_isRunning; }
    // The day the in-memory totals belong to.
    QDate day() const { return m_day; }

    void start();
    void stop();
    void load();
    void flush();
    void rollOverIfNewDay();
    QList<TopApp> topApps();
    Q_INVOKABLE QVariantList topAppsList();

    void handleActivation(const RunningApplication& app);
    // Nothing is in front any more (its window went away or none is active).
    void handleDeactivation();
    void checkpoint();
    void save();
    std::optional<QString> appIdentity(const RunningApplication& app) const;

    QVariantMap usageTodayMap() const;
    QVariantMap bundleNamesMap() const;

signals:
    void usageTodayChanged();
    void bundleNamesChanged();
    void isRunningChanged();

private:
    MacUsageTracker();
    void setUsageToday(const QHash<QString, double>& value);
    void setBundleNames(const QHash<QString, QString>& value);
    void setRunning(bool running);
    // Whether the period up to `now` was long enough to be credited.
    bool credit(const QDateTime& now);

    QHash<QString, double> m_usageToday;
    QHash<QString, QString> m_bundleNames;
    QList<QMetaObject::Connection> m_observers;
    QTimer* m_flushTimer = nullptr;
    std::optional<QString> m_currentBundleID;
    std::optional<QDateTime> m_currentStart;
    bool m_isRunning = false;
    QDate m_day;
};

} // namespace enforcement
