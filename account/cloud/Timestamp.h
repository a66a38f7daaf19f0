#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <optional>

namespace cloud {

// A point in time as the document database keeps it: whole seconds since the
// Unix epoch plus nanoseconds. Documents read back carry their dates as
// Timestamp values, so a reader can tell a stored date from a number.
class Timestamp {
public:
    Timestamp() = default;
    Timestamp(qint64 seconds, qint32 nanoseconds);

    static Timestamp fromDateTime(const QDateTime& date);
    // RFC 3339 text in UTC ("2024-05-01T12:00:00.123456789Z"); offsets other
    // than Z are accepted and folded into UTC.
    static std::optional<Timestamp> fromRfc3339(const QString& text);

    qint64 seconds() const { return m_seconds; }
    qint32 nanoseconds() const { return m_nanoseconds; }
    QDateTime toDateTime() const;
    QString toRfc3339() const;

    bool operator==(const Timestamp&) const = default;
    auto operator<=>(const Timestamp&) const = default;

private:
    qint64 m_seconds = 0;
    qint32 m_nanoseconds = 0;
};

} // namespace cloud

Q_DECLARE_METATYPE(cloud::Timestamp)
