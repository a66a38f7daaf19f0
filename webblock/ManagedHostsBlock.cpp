#include "ManagedHostsBlock.h"

namespace webblock {

QString ManagedHostsBlock::fenceStart() { return QString::fromUtf8("# Quorvanel-start \u2014 managed, do not edit"); }

QString ManagedHostsBlock::fenceEnd() { return QStringLiteral("# Quorvanel-end"); }

QString ManagedHostsBlock::strip(const QString& text)
{
    QStringList lines = text.split(u'\n');
    const QString start = fenceStart();
    const QString end = fenceEnd();
    qsizetype first = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).startsWith(start)) {
            first = i;
            break;
        }
    }
    if (first < 0)
        return text;
    qsizetype last = -1;
    for (qsizetype i = first; i < lines.size(); ++i) {
        if (lines.at(i).startsWith(end)) {
            last = i;
            break;
        }
    }
    if (last < 0)
        return text;
    lines.remove(first, last - first + 1);
    return lines.join(u'\n');
}

QString ManagedHostsBlock::hostsText(const QString& rest, const QStringList& domains)
{
    QString block;
    if (!domains.isEmpty()) {
        QStringList lines { fenceStart() };
        for (const QString& domain : domains) {
            lines << QStringLiteral("127.0.0.1\t") + domain;
            lines << QStringLiteral("::1\t") + domain;
        }
        lines << fenceEnd();
        block = u'\n' + lines.join(u'\n') + u'\n';
    }
    return rest.trimmed() + block + u'\n';
}

std::optional<QString> ManagedHostsBlock::withoutBlock(const QString& text)
{
    // The block's lines go, each with its line break; every byte around
    // them stays as the user left it (blank lines, trailing spaces, the end).
    qsizetype first = -1;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype lineEnd = text.indexOf(u'\n', at);
        const qsizetype next = lineEnd < 0 ? text.size() : lineEnd + 1;
        const QStringView line = QStringView(text).mid(at, (lineEnd < 0 ? text.size() : lineEnd) - at);
        if (first < 0 && line.startsWith(fenceStart()))
            first = at;
        if (first >= 0 && line.startsWith(fenceEnd()))
            return QString(text).remove(first, next - first);
        at = next;
    }
    return std::nullopt;
}

} // namespace webblock
