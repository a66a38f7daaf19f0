#pragma once

#include <QObject>
#include <QTimer>

// Asks the content-filter manager for the filter's state at once and then
// every two seconds, until the filter is seen active or the poll is stopped.
// The screens that wait for the user's approval share it.
class FilterPoll : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 2000;

    explicit FilterPoll(QObject* parent = nullptr);

    void start();
    // A refresh already on its way is let finish but no longer heard.
    void stop();
    bool isRunning() const { return m_running; }
    void setIntervalMs(int ms) { m_sleep.setInterval(ms); }

Q_SIGNALS:
    // A pass saw the filter active; the poll has ended.
    void filterActive();

private:
    void pass();

    QTimer m_sleep;
    quint64 m_generation = 0;
    bool m_running = false;
};
