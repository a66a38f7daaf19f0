/*
 * Converts between QDateTime, RFC 3339 text and a pair of whole seconds and nanoseconds. Both
 * from-conversions end in the constructor, which normalises the pair, so the conversions back can
 * count on a fraction that is never negative. Only parsed text is held to years 1 to 9999.
 */
#include "Timestamp.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace cloud {

namespace {
    // The range the database accepts: years 1 to 9999.
    constexpr qint64 kMinSeconds = -62135596800LL;
    constexpr qint64 kMaxSeconds = 253402300799LL;
}

Timestamp::Timestamp(qint64 seconds, qint32 nanoseconds)
    : m_seconds(seconds)
    , m_nanoseconds(nanoseconds)
{
    // Keep nanoseconds in [0, 1e9) so equal instants compare equal.
    while (m_nanoseconds < 0) {
        // Borrows from the seconds: (5, -1) becomes 4 s and 999999999 ns.
        m_nanoseconds += 1000000000;
        --m_seconds;
    }
    while (m_nanoseconds >= 1000000000) {
        m_nanoseconds -= 1000000000;
        ++m_seconds;
    }
}

Timestamp Timestamp::fromDateTime(const QDateTime& date)
{
    const qint64 ms = date.toMSecsSinceEpoch();
    qint64 seconds = ms / 1000;
    qint64 rest = ms % 1000;
    // Division truncates toward zero, so a date before 1970 can leave a negative rest: -1500 ms
    // gives -1 and -500, corrected to -2 s and 500 ms.
    if (rest < 0) {
        rest += 1000;
        --seconds;
    }
    return Timestamp(seconds, qint32(rest * 1000000));
}

QDateTime Timestamp::toDateTime() const
{
    // Digits finer than a millisecond are dropped.
    return QDateTime::fromMSecsSinceEpoch(m_seconds * 1000 + m_nanoseconds / 1000000, Qt::UTC);
}

QString Timestamp::toRfc3339() const
{
    const QDateTime whole = QDateTime::fromSecsSinceEpoch(m_seconds, Qt::UTC);
    QString text = whole.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    // The fraction is left out when zero and otherwise padded to nine digits: 5000000 ns prints as
    // .005000000.
    if (m_nanoseconds != 0)
        text += QLatin1Char('.') + QStringLiteral("%1").arg(m_nanoseconds, 9, 10, QLatin1Char('0'));
    return text + QLatin1Char('Z');
}

std::optional<Timestamp> Timestamp::fromRfc3339(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})[Tt](\\d{2}):(\\d{2}):(\\d{2})(?"
                                                           ":\\.(\\d{1,9}))?(?:([Zz])|([+-])(\\d{2}):(\\d{2}))$"));
    const auto m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const int hour = m.captured(4).toInt(), minute = m.captured(5).toInt(), second = m.captured(6).toInt();
    // A leap second (60) is folded into the next minute's first second.
    if (!date.isValid() || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    // The second is added as a number because QTime rejects 60; 23:59:60 thus becomes midnight of
    // the next day.
    qint64 seconds = QDateTime(date, QTime(hour, minute), Qt::UTC).toSecsSinceEpoch() + second;
    qint32 nanos = 0;
    // Padded on the right, since the digits are a fraction: ".5" means 500000000 ns.
    if (!m.captured(7).isEmpty())
        nanos = m.captured(7).leftJustified(9, QLatin1Char('0')).toInt();
    if (m.captured(8).isEmpty()) {
        // Local time ahead of UTC is moved back: 12:00+02:00 is 10:00Z.
        const int offset = (m.captured(10).toInt() * 60 + m.captured(11).toInt()) * 60;
        seconds -= m.captured(9) == QLatin1String("+") ? offset : -offset;
    }
    // Checked after the offset, which can push a date at the edge out of range.
    if (seconds < kMinSeconds || seconds > kMaxSeconds)
        return std::nullopt;
    return Timestamp(seconds, nanos);
}

} // namespace cloud
