#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Which tag the main window's top bar shows at a moment, and its text. The
// inputs are read from the managers once per tick; the rules below decide.
class StatusPill {
public:
    enum class Kind { None, Blocking, FilterOff, Strict, ShieldOn };

    struct Inputs {
        std::optional<QDateTime> appBlockingEndDate;
        bool appsBlocked = false;
        bool quickBlocksActive = false;
        bool dailyLimitReached = false;
        std::optional<QDateTime> blockingUnlocksAt;
        bool protectionEnabled = false;
        bool filterResolved = false;
        bool filterActive = false;
        bool strictMode = false;
    };

    // The engine, the focus settings, the content protection and the filter
    // manager as they stand at `at`.
    static Inputs read(const QDateTime& at);

    static bool isBlockingActive(const Inputs& inputs, const QDateTime& at);
    static Kind kind(const Inputs& inputs, const QDateTime& at);
    // "Blocking" without an end; else the countdown, or the hours left from a
    // whole day on.
    static QString blockingText(const std::optional<QDateTime>& endDate, const QDateTime& now);
    // The text the pill shows for `kind` (empty for None).
    static QString text(Kind kind, const Inputs& inputs, const QDateTime& at);
};
