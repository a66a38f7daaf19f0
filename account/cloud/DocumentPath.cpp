/*
 * Splits slash-separated paths into checked segments and converts field paths between a segment
 * list and the database's text form. The two path methods share one helper that tests first the
 * number of segments and then each segment, and gives the list or an InvalidArgument error. The
 * field path methods use other rules and don't call that segment check.
 */
#include "DocumentPath.h"

#include <QRegularExpression>

namespace cloud {

namespace {

    // The parity of the count tells the kinds apart: users/abc has 2 segments and is a document,
    // users/abc/items has 3 and is a collection.
    CloudResult<QStringList> segmentsOf(const QString& path, bool document)
    {
        const QStringList segments = path.split(QLatin1Char('/'));
        const bool countOk = document ? (segments.size() % 2 == 0) : (segments.size() % 2 == 1);
        // An empty path splits into one empty segment, an odd count that would pass as a
        // collection, so it is tested by itself.
        if (path.isEmpty() || !countOk)
            return CloudError::database(CloudError::InvalidArgument,
                QStringLiteral("Invalid %1 path: %2").arg(document ? "document" : "collection", path.left(200)));
        for (const QString& s : segments) {
            if (!DocumentPath::isValidSegment(s))
                return CloudError::database(
                    CloudError::InvalidArgument, QStringLiteral("Invalid path segment in: %1").arg(path.left(200)));
        }
        return segments;
    }

} // namespace

bool DocumentPath::isValidSegment(const QString& segment)
{
    if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
        return false;
    if (segment.size() > 4 && segment.startsWith(QLatin1String("__")) && segment.endsWith(QLatin1String("__")))
        return false;
    // The limit counts UTF-8 bytes, not characters: 750 two-byte letters fit, 751 make 1502 bytes
    // and are refused.
    if (segment.contains(QLatin1Char('/')) || segment.toUtf8().size() > 1500)
        return false;
    for (const QChar c : segment) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

CloudResult<QStringList> DocumentPath::documentSegments(const QString& path) { return segmentsOf(path, true); }

CloudResult<QStringList> DocumentPath::collectionSegments(const QString& path) { return segmentsOf(path, false); }

QString DocumentPath::encodeFieldPath(const QStringList& segments)
{
    static const QRegularExpression simple(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    QStringList parts;
    for (const QString& s : segments) {
        if (simple.match(s).hasMatch()) {
            parts.append(s);
        } else {
            QString quoted = s;
            // Backslashes are doubled first; in the other order the backslash put before each
            // back-quote would itself be doubled.
            quoted.replace(QLatin1String("\\"), QLatin1String("\\\\"))
                .replace(QLatin1String("`"), QLatin1String("\\`"));
            parts.append(QLatin1Char('`') + quoted + QLatin1Char('`'));
        }
    }
    return parts.join(QLatin1Char('.'));
}

// Reads one character at a time; a dot ends a segment only outside back-quotes, so a.b gives two
// segments but a back-quoted a.b gives one.
std::optional<QStringList> DocumentPath::decodeFieldPath(const QString& text)
{
    QStringList segments;
    QString current;
    bool quoted = false, wasQuoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('\\')) {
                if (++i >= text.size())
                    return std::nullopt;
                current += text.at(i);
            } else if (c == QLatin1Char('`')) {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('`')) {
            // wasQuoted stays set until the next dot, so a quoted part must fill its whole
            // segment.
            if (!current.isEmpty() || wasQuoted)
                return std::nullopt;
            quoted = wasQuoted = true;
        } else if (c == QLatin1Char('.')) {
            if (current.isEmpty())
                return std::nullopt;
            segments.append(current);
            current.clear();
            wasQuoted = false;
        } else {
            if (wasQuoted)
                return std::nullopt;
            current += c;
        }
    }
    if (quoted || current.isEmpty())
        return std::nullopt;
    segments.append(current);
    return segments;
}

} // namespace cloud
