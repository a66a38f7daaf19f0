#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <QCoroTask>

#include <optional>
#include <variant>

namespace platform {

// The content filter's configuration as the root filter daemon keeps it:
// whether it runs, the newline-joined domain list and when it was saved.
struct FilterConfiguration {
    bool enabled = false;
    QString domains;
    double updatedAt = 0; // seconds since 1970

    bool operator==(const FilterConfiguration&) const = default;
};

// Client of the filter daemon's control socket (load, save, remove, status).
// Each call opens its own connection off the main thread and gives up after
// a time-out, so a hung daemon cannot freeze the window.
class FilterManager {
public:
    struct Error {
        QString message;
    };
    template <typename T> using Result = std::variant<T, Error>;

    // Posted (distributed) by every process after it saved or removed the
    // configuration, so the others look at the filter again.
    static constexpr const char* kConfigurationChangedNotification
        = "com.trevanholt.Quorvanel.filterConfigurationChanged";

    explicit FilterManager(QString socketPath = defaultSocketPath());

    static QString defaultSocketPath();
    QString socketPath() const { return m_socketPath; }
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    int timeoutMs() const { return m_timeoutMs; }

    // None when the daemon holds no configuration.
    QCoro::Task<Result<std::optional<FilterConfiguration>>> load() const;
    QCoro::Task<std::optional<Error>> save(const FilterConfiguration& configuration) const;
    QCoro::Task<std::optional<Error>> remove() const;
    QCoro::Task<Result<QHash<QString, QString>>> status() const;

    // The blocking exchange behind the calls above (one request, one reply).
    static Result<QByteArray> exchange(const QString& socketPath, const QByteArray& request, int timeoutMs);

private:
    QString m_socketPath;
    int m_timeoutMs = 10000;
};

} // namespace platform
