#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <algorithm>
#include <cmath>
#include <optional>
#include <variant>

namespace platform {

// What must stay blocked for now, handed to the daemon with each save: until
// it ends the daemon refuses to be switched off or to drop a listed or held
// name without an administrator's authorization. Times are seconds since 1970.
struct FilterHold {
    double strictUntil = 0; // strict mode's end; 0 when it does not run
    double listUntil = 0; // the list may lose a name only from then on; 0 when it may now
    // Set when listUntil is a cooldown from now (a block that runs until it
    // is turned off): that cooldown. The application's own; never sent.
    double listRollingSeconds = 0;
    bool adult = false; // adult-site protection is on
    double adultUnlocksAt = 0; // a requested turn-off completes then; 0 when none is pending
    QStringList heldNames; // sent with a save; a load does not return them

    // Strict mode holds the list too, as the daemon reads it.
    double listEnd() const { return std::max(strictUntil, listUntil); }
    bool runs(double now) const
    {
        return strictUntil > now || listUntil > now || (adult && (adultUnlocksAt <= 0 || adultUnlocksAt > now));
    }
    // Whether `other` holds on the same terms (the names aside; times as
    // sent, to the millisecond).
    bool sameTerms(const FilterHold& other) const
    {
        const auto same = [](double a, double b) { return std::abs(a - b) < 0.0005; };
        return same(strictUntil, other.strictUntil) && same(listUntil, other.listUntil) && adult == other.adult
            && same(adultUnlocksAt, other.adultUnlocksAt);
    }
    bool operator==(const FilterHold&) const = default;
};

// The content filter's configuration as the root filter daemon keeps it:
// whether it runs, the newline-joined domain list, when it was saved and
// the hold it was saved with.
struct FilterConfiguration {
    bool enabled = false;
    QString domains;
    double updatedAt = 0; // seconds since 1970
    FilterHold hold {}; // braced, so older aggregate initializers need not name it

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
