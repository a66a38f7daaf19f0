#pragma once

#include <QObject>

#include <mutex>

// Lets exactly one of several racing callbacks finish a waiting operation:
// the first claim() wins, every later one is refused. The winner calls
// resume(), which the waiting coroutine awaits as the resumed() signal.
class ContinuationGate : public QObject {
    Q_OBJECT
public:
    explicit ContinuationGate(QObject* parent = nullptr);

    bool claim();
    bool isClaimed() const;
    void resume();

signals:
    void resumed();

private:
    mutable std::mutex m_lock;
    bool m_claimed = false;
};
