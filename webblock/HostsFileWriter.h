#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace webblock {

// What the root side does to the hosts file: take our fenced block out, the
// sanity check, the atomic replacement and the resolver-cache flush. The
// helper daemon and the administrator fallback both go through here, so
// neither can write a file the other would refuse.
class HostsFileWriter {
public:
    // Largest hosts file read or written; anything longer is refused.
    static constexpr std::uint32_t kMaximumBytes = 1'999'999;

    static QString refusalMessage(); // "Refusing to write an unexpected hosts file"
    static QString unreadableMessage(const QString& path); // "Could not read /etc/hosts"

    // True when the text looks like a hosts file we may install: valid UTF-8,
    // mentions "localhost", and at most 1,999,999 bytes.
    static bool passesSanityCheck(const QByteArray& text);

    struct Outcome {
        bool ok = false;
        bool written = false; // false also when there was no block to remove
        QString message; // why it failed; empty on success
    };

    // Reads `path` now, removes its first complete fenced block and writes
    // the rest back atomically; a file without a block is left untouched.
    // A change another program makes to the file while we work is not lost:
    // the old and new file swap names, lines appended to the old one
    // meanwhile are appended to the new one, and any other difference puts
    // the other program's file back and starts again from it.
    static Outcome removeManagedBlock(const QString& path);

    // Replaces `path` whole: a temporary file in the same folder, flushed to
    // disk, given the old file's owner and mode (0644 for a new file), then
    // renamed over it (over the file a link names, when `path` is a link).
    // Returns the error's description on failure; the old file is then
    // untouched.
    static std::optional<QString> writeAtomically(const QString& path, const QByteArray& text);

    // Asks whichever resolver cache runs here to forget host entries
    // (systemd-resolved, nscd). Missing or failing tools are ignored.
    static void flushResolverCache();
};

} // namespace webblock
