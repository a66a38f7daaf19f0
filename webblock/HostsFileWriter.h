#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace webblock {

// What the root side does with a hosts text: the sanity check, the atomic
// replacement and the resolver-cache flush. The helper daemon and the
// administrator fallback both go through here, so neither can install a text
// the other would refuse.
class HostsFileWriter {
public:
    static QString refusalMessage(); // "Refusing to write an unexpected hosts file"

    // True when the text looks like a hosts file we may install: valid UTF-8,
    // mentions "localhost", and at most 1,999,999 bytes.
    static bool passesSanityCheck(const QByteArray& text);

    // Replaces `path` whole: a temporary file in the same folder, flushed to
    // disk, given the old file's owner and mode (0644 for a new file), then
    // renamed over it. Returns the error's description on failure; the old
    // file is then untouched.
    static std::optional<QString> writeAtomically(const QString& path, const QByteArray& text);

    // Asks whichever resolver cache runs here to forget host entries
    // (systemd-resolved, nscd). Missing or failing tools are ignored.
    static void flushResolverCache();

    // Reads a file a user handed us (the staged text of the administrator
    // fallback): no symlinks, a regular file, owned by `expectedOwner` when
    // given, and no larger than the sanity limit. Sets `error` on failure.
    static std::optional<QByteArray> readUntrustedFile(
        const QString& path, std::optional<uint> expectedOwner, QString* error);
};

} // namespace webblock
