#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace webblock {

// The fenced block of entries that earlier versions wrote into the hosts
// file, and the rules for taking it out again. The blocker (deciding whether
// there is anything to clean) and the root helper (doing it) both follow
// these rules, so the two can never disagree about what is removed.
class ManagedHostsBlock {
public:
    static QString fenceStart(); // "# Quorvanel-start — managed, do not edit"
    static QString fenceEnd(); // "# Quorvanel-end"

    // The text without its first complete fenced block (a line beginning
    // with the start fence through the first line at or after it beginning
    // with the end fence); an unterminated block leaves the text as it is.
    static QString strip(const QString& text);

    // The whole hosts file built from the lines outside the block and a new
    // block for `domains` (none for an empty list): the rest trimmed at both
    // ends, the block, one final line break.
    static QString hostsText(const QString& rest, const QStringList& domains);

    // The hosts file with its first complete block removed (its lines and
    // their line breaks, every other byte as it was), or nothing when it has
    // no complete block (then there is nothing to write).
    static std::optional<QString> withoutBlock(const QString& text);
};

} // namespace webblock
