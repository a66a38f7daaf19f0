#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>

#include <optional>

// Seconds per day during which blocking was connected, with a short history.
// Driven by the protection engine's connect and disconnect.
class MacReclaimedTracker : public QObject {
    Q_OBJECT
    Q_PROPERTY(double secondsToday READ secondsToday NOTIFY secondsTodayChanged)
public:
    static inline const QString kSecondsKey = QStringLiteral("mac.reclaimed.secondsToday.v1");
    static inline const QString kDateKey = QStringLiteral("mac.reclaimed.date.v1");
    static inline const QString kHistoryKey = QStringLiteral("mac.reclaimed.history.v1");

    static MacReclaimedTracker& shared();

    double secondsToday() const { return m_secondsToday; }
    std::optional<QDateTime> sessionStart() const { return m_sessionStart; }

    void load();
    void rollOverIfNewDay();
    // Connect: a period still running is counted before the new one starts.
    void startSession();
    void endSession();
    QHash<QString, double> readHistory() const;
    void recordDay(const QDateTime& day, double seconds);

    static QString reclaimedDayKey(const QDateTime& date);

signals:
    void secondsTodayChanged();

private:
    MacReclaimedTracker();
    void setSecondsToday(double seconds);
    void addRunningPeriod(const QDateTime& now);
    void storeSeconds();

    double m_secondsToday = 0;
    std::optional<QDateTime> m_sessionStart;
};
