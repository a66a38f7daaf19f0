/*
 * Stores a filter configuration as a short text head followed by the raw domain text and the held
 * names, with the configuration saved before it in a second file. Saving goes through a temporary
 * file, links the file in place as the previous one, renames the new one over it and syncs the
 * folder, in that order. Loading falls back to the previous file when the current one is there but
 * no good. Full decoding and the snapshot share one head parser, and both demand that the head's
 * lengths add up to the file's exact size.
 */
#include "FilterConfigurationStore.h"

#include "DomainListParser.h"
#include "FdWriter.h"
#include "Logger.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace qvfilter {

namespace {

    // The line break belongs to the match, so the first key starts right after it. The number is
    // compared as text: a file with another one is refused whole.
    constexpr std::string_view kMagic = "quorvanel-content-filter-configuration 1\n";
    // Applied to each length in the head, so adding the two cannot overflow, and to the bytes
    // readOpened gathers.
    constexpr size_t kMaxFileBytes = 256 * 1024 * 1024;
    constexpr size_t kMaxHeadBytes = 64 * 1024;

    // Moves `pos` only on success. A last line without its break counts as no line, which makes
    // decodeHead refuse a head that is cut short.
    bool readLine(std::string_view data, size_t& pos, std::string_view& line)
    {
        const size_t end = data.find('\n', pos);
        if (end == std::string_view::npos)
            return false;
        line = data.substr(pos, end - pos);
        pos = end + 1;
        return true;
    }

    // pread, on through interruptions; what it read, -1 on an error.
    ssize_t readAt(int fd, char* buffer, size_t size, off_t offset)
    {
        while (true) {
            const ssize_t n = ::pread(fd, buffer, size, offset);
            if (n >= 0 || errno != EINTR)
                return n;
        }
    }

    // Whether `length` bytes at `offset` are UTF-8, read a piece at a time:
    // a character cut at a piece's end is carried over to the next piece.
    bool isUtf8Range(int fd, off_t offset, size_t length)
    {
        // The spare bytes make room for the carried start of a character, three bytes at most, in
        // front of a full piece.
        std::vector<char> piece(ConfigurationSnapshot::kPieceBytes + 4);
        size_t carried = 0;
        size_t done = 0;
        while (done < length) {
            const ssize_t n = readAt(fd, piece.data() + carried,
                std::min(ConfigurationSnapshot::kPieceBytes, length - done), offset + static_cast<off_t>(done));
            // Zero means the file ended before the declared length, which fails the check just as
            // an error does.
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
            const size_t filled = carried + static_cast<size_t>(n);
            // Stays at `filled` when the last three bytes are all continuation bytes: they
            // complete a four-byte character or are wrong, and the validation has to see them
            // either way.
            size_t whole = filled;
            // Back over at most three bytes to the start of the last
            // character; cut there when that character is not complete.
            for (size_t back = 1; back <= std::min<size_t>(3, filled); ++back) {
                const auto byte = static_cast<unsigned char>(piece[filled - back]);
                if ((byte & 0xC0) == 0x80)
                    continue;
                // The lead byte tells how long the character is. For a piece ending in E2 82, back
                // 1 skips 82 and back 2 finds E2, which needs 3 bytes where 2 are present: the cut
                // falls before E2 and both bytes are carried over.
                const size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
                if (needed > back)
                    whole = filled - back;
                break;
            }
            if (!isValidUtf8(std::string_view(piece.data(), whole)))
                return false;
            carried = filled - whole;
            std::memmove(piece.data(), piece.data() + whole, carried);
        }
        // Bytes still carried here mean the range ends inside a character. An empty range never
        // enters the loop and passes.
        return carried == 0;
    }

    // Makes renames and removals in the folder last through a power cut. The errno of fsync is put
    // back after the close, because callers build their message from it.
    bool syncFolder(const std::string& folder)
    {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool synced = ::fsync(fd) == 0;
        const int savedErrno = errno;
        ::close(fd);
        errno = savedErrno;
        return synced;
    }

} // namespace

FilterConfigurationStore::FilterConfigurationStore(std::string stateDirectory)
    : m_stateDirectory(std::move(stateDirectory))
{
}

std::string FilterConfigurationStore::path() const { return m_stateDirectory + "/configuration"; }

namespace {

    // The file's lines before the domain text; `heldText` follows the text.
    std::string encodedHead(const FilterConfiguration& configuration, std::string_view heldText)
    {
        std::string out(kMagic);
        out += "enabled=";
        out += configuration.enabled ? "1" : "0";
        out += "\nupdatedAt=";
        out += formatSeconds(configuration.updatedAt);
        out += "\ndomainsLength=" + std::to_string(configuration.domains.size()) + "\n";
        // The hold's words are the request's own: "strict=…", "list=…", "adult=…".
        std::string words = configuration.hold.words();
        // One line per word: "a=1 b=2" gives "a=1" with start moving to 4, then finds no space, so
        // the end is the size, 7, and start becomes 8, which ends the loop. Without words no line
        // is written.
        for (size_t start = 0; start < words.size();) {
            const size_t space = std::min(words.find(' ', start), words.size());
            out += words.substr(start, space - start) + "\n";
            start = space + 1;
        }
        if (!heldText.empty())
            out += "heldLength=" + std::to_string(heldText.size()) + "\n";
        // The empty line ends the head. What follows is measured by length alone, so it may
        // contain line breaks and empty lines itself.
        out += "\n";
        return out;
    }

} // namespace

// Must give the same bytes in the same order as the three writes in save, since decode reads both.
std::string FilterConfigurationStore::encode(const FilterConfiguration& configuration)
{
    const std::string heldText = configuration.hold.heldNamesText();
    return encodedHead(configuration, heldText) + configuration.domains + heldText;
}

// Stops at the empty line, so it works on a whole file or just its first bytes; comparing the
// lengths with the real size is left to the callers. The enabled, updatedAt and domainsLength
// lines may come in whatever order, and a repeated one overrides the earlier value.
std::optional<FilterConfigurationStore::Head> FilterConfigurationStore::decodeHead(std::string_view data)
{
    if (data.substr(0, kMagic.size()) != kMagic)
        return std::nullopt;
    size_t pos = kMagic.size();
    Head head;
    // Optional, so that a missing line can be told from a domain text of length 0.
    std::optional<size_t> length;
    bool sawEnabled = false;
    bool sawUpdated = false;
    std::string_view line;
    while (true) {
        if (!readLine(data, pos, line))
            return std::nullopt;
        if (line.empty())
            break;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            return std::nullopt;
        const std::string_view key = line.substr(0, eq);
        const std::string_view value = line.substr(eq + 1);
        if (key == "enabled") {
            if (value != "0" && value != "1")
                return std::nullopt;
            head.settings.enabled = value == "1";
            sawEnabled = true;
        } else if (key == "updatedAt") {
            const auto v = parseSeconds(value);
            if (!v)
                return std::nullopt;
            head.settings.updatedAt = *v;
            sawUpdated = true;
        } else if (key == "domainsLength") {
            length = parseByteCount(value);
            if (!length)
                return std::nullopt;
        } else if (key == "strict" || key == "list" || key == "adult") {
            // parseWord gets the whole line, key included, because encodedHead writes each of the
            // hold's words as a line unchanged.
            size_t unused = 0;
            if (!FilterHold::parseWord(line, head.settings.hold, &unused))
                return std::nullopt;
        } else if (key == "heldLength") {
            const auto v = parseByteCount(value);
            if (!v)
                return std::nullopt;
            head.heldLength = *v;
        }
        // Unknown keys are ignored so a newer daemon's file still loads.
    }
    // Lines for the hold and heldLength may be absent: encodedHead leaves heldLength out when
    // there are no held names, and it then stays 0.
    if (!sawEnabled || !sawUpdated || !length || *length > kMaxFileBytes || head.heldLength > kMaxFileBytes)
        return std::nullopt;
    head.domainsLength = *length;
    head.bodyStart = pos;
    return head;
}

std::optional<FilterConfiguration> FilterConfigurationStore::decode(const std::string& data)
{
    std::optional<Head> head = decodeHead(data);
    // bodyStart lies within the data, so the subtraction cannot wrap. Extra bytes at the end are
    // refused as well as missing ones.
    if (!head || data.size() - head->bodyStart != head->domainsLength + head->heldLength)
        return std::nullopt;
    // Only the settings are moved out; the head's lengths and start are still needed below.
    FilterConfiguration config = std::move(head->settings);
    config.domains = data.substr(head->bodyStart, head->domainsLength);
    const std::string_view heldText = std::string_view(data).substr(head->bodyStart + head->domainsLength);
    if (!isValidUtf8(config.domains) || !isValidUtf8(heldText))
        return std::nullopt;
    config.hold.setHeldNames(heldText);
    return config;
}

std::string FilterConfigurationStore::previousPath() const { return path() + ".previous"; }

// Writes to `config` only when the result is good, so load can use the same object for its second
// attempt.
FilterConfigurationStore::Read FilterConfigurationStore::readFile(const std::string& file, FilterConfiguration* config)
{
    // A symbolic link at this path makes the open fail with something other than ENOENT, so it
    // counts as unreadable, not as missing.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return Read::missing;
        Logger::error("Filter configuration not readable at " + file + " — " + std::strerror(errno));
        return Read::unreadable;
    }
    std::optional<FilterConfiguration> decoded = readOpened(fd);
    ::close(fd);
    if (!decoded)
        return Read::damaged;
    *config = std::move(*decoded);
    return Read::good;
}

int FilterConfigurationStore::openCurrent() const { return ::open(path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC); }

// Reads from the descriptor's current position and leaves closing it to the caller.
std::optional<FilterConfiguration> FilterConfigurationStore::readOpened(int fd)
{
    std::string data;
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        data.append(buffer, static_cast<size_t>(n));
        // Checked after each piece, so an oversized file is given up at most one buffer past the
        // limit.
        if (data.size() > kMaxFileBytes)
            return std::nullopt;
    }
    return decode(data);
}

std::optional<ConfigurationSnapshot> FilterConfigurationStore::snapshotOpened(int fd)
{
    // The head is a few short lines; one that does not fit here is read
    // the long way, by the store itself.
    std::string first(kMaxHeadBytes, '\0');
    // Reading by position leaves the descriptor's own offset alone, here and in isUtf8Range.
    const ssize_t n = readAt(fd, first.data(), first.size(), 0);
    struct stat st { };
    if (n <= 0 || ::fstat(fd, &st) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    first.resize(static_cast<size_t>(n));
    const std::optional<Head> head = decodeHead(first);
    const off_t domainsAt = head ? static_cast<off_t>(head->bodyStart) : 0;
    // With bodyStart 100, 50 bytes of domains and 20 of held names, the held text starts at 150
    // and the file must be exactly 170 bytes. The zeros used without a head are never compared, as
    // the test stops at `!head`.
    const off_t heldAt = head ? domainsAt + static_cast<off_t>(head->domainsLength) : 0;
    if (!head || st.st_size != heldAt + static_cast<off_t>(head->heldLength)
        || !isUtf8Range(fd, domainsAt, head->domainsLength) || !isUtf8Range(fd, heldAt, head->heldLength)) {
        ::close(fd);
        return std::nullopt;
    }
    // The held names' text was checked but not loaded, so this hold carries only what the head's
    // lines say.
    return ConfigurationSnapshot::inFile(
        fd, head->settings.enabled, head->settings.updatedAt, head->settings.hold, domainsAt, head->domainsLength);
}

std::string FilterConfigurationStore::keepAside(const std::string& file) const
{
    // Each damaged copy under a name of its own: a later one never
    // overwrites the one kept before.
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc {};
    ::gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    // The first copy in a given second has no number, the next one gets "-2", then "-3".
    for (int n = 1;; ++n) {
        const std::string aside = file + ".corrupt-" + stamp + (n > 1 ? "-" + std::to_string(n) : "");
        struct stat st { };
        // lstat does not follow links, so a name taken by a dangling link is skipped too.
        if (::lstat(aside.c_str(), &st) == 0)
            continue;
        if (std::rename(file.c_str(), aside.c_str()) != 0) {
            Logger::error("Cannot keep the damaged filter configuration " + file + " aside — " + std::strerror(errno));
            // The file is still under its old name, so that is what load reports.
            return file;
        }
        return aside;
    }
}

std::optional<FilterConfiguration> FilterConfigurationStore::load() const
{
    const std::string file = path();
    FilterConfiguration config;
    const Read current = readFile(file, &config);
    if (current == Read::good)
        return config;
    // No current file means nothing is saved, even if a previous one exists; only a file that is
    // present but no good leads to the fallback.
    if (current == Read::missing)
        return std::nullopt;
    // An unreadable file is not renamed, so the messages below name it where it is.
    const std::string aside = current == Read::damaged ? keepAside(file) : file;
    const std::string previous = previousPath();
    const Read before = readFile(previous, &config);
    if (before != Read::good) {
        if (before == Read::damaged)
            Logger::error("The previous filter configuration at " + previous + " is damaged too; kept aside as "
                + keepAside(previous));
        Logger::error("Filter configuration at " + file + " is unreadable (kept as " + aside
            + ") and no good earlier one is kept: no configuration");
        return std::nullopt;
    }
    // It becomes the current one again, so the next save keeps it as the
    // previous one in turn.
    std::string error;
    // Done only for a damaged file; an unreadable one is not replaced. If the save fails, the
    // previous configuration is still returned for this run.
    if (current == Read::damaged && !save(config, &error))
        Logger::error("Cannot put the previous filter configuration back in place: " + error);
    Logger::error("Filter configuration at " + file + " is unreadable (kept as " + aside
        + "); came up with the previous configuration, saved at " + formatSeconds(config.updatedAt) + " (enabled "
        + (config.enabled ? "1" : "0") + ")");
    return config;
}

bool FilterConfigurationStore::save(const FilterConfiguration& configuration, std::string* error) const
{
    ::mkdir(m_stateDirectory.c_str(), 0700);
    const std::string file = path();
    // In the same folder, because link and rename work only within one filesystem.
    const std::string temp = file + ".tmp";
    // Truncating clears what an interrupted save may have left under this name.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Reads errno when called, so a cleanup call made before it must not be allowed to change the
    // value.
    auto fail = [&](const char* what) {
        if (error)
            *error = std::string(what) + ": " + std::strerror(errno);
        return false;
    };
    if (fd < 0)
        return fail("cannot create the configuration file");
    // Written in parts: the domain text can be large, and a copy of it with
    // the head before it would be held beside the request's own.
    const std::string heldText = configuration.hold.heldNamesText();
    // The fsync comes before the rename: otherwise a power cut could leave the final name on a
    // file whose contents never reached the disk.
    const bool written = FdWriter::writeAll(fd, encodedHead(configuration, heldText))
        && FdWriter::writeAll(fd, configuration.domains) && FdWriter::writeAll(fd, heldText) && ::fsync(fd) == 0;
    const int savedErrno = errno;
    ::close(fd);
    if (!written) {
        errno = savedErrno;
        ::unlink(temp.c_str());
        return fail("cannot write the configuration file");
    }
    // The configuration in place stays beside the new one, to come up with
    // should the new one be found damaged. A hard link, so the file in place
    // is never missing for a moment.
    const std::string previousTemp = previousPath() + ".tmp";
    ::unlink(previousTemp.c_str());
    // link does not replace an existing file, hence the detour through a temporary name and a
    // rename. On a first save there is nothing to link, and failing to keep a previous copy does
    // not stop the save.
    if (::link(file.c_str(), previousTemp.c_str()) == 0
        && std::rename(previousTemp.c_str(), previousPath().c_str()) != 0)
        ::unlink(previousTemp.c_str());
    if (std::rename(temp.c_str(), file.c_str()) != 0) {
        ::unlink(temp.c_str());
        return fail("cannot replace the configuration file");
    }
    // The rename lives in the folder: until the folder is synced, a power
    // cut can bring back the configuration saved before this one.
    if (!syncFolder(m_stateDirectory))
        return fail("cannot sync the configuration folder");
    // When only the folder sync fails, the result is false although the new file is already in
    // place.
    return true;
}

// Files that are already gone count as removed, so a second call succeeds.
bool FilterConfigurationStore::remove(std::string* error) const
{
    // Removed first, so no earlier configuration comes back in its place.
    if (::unlink(previousPath().c_str()) != 0 && errno != ENOENT) {
        if (error)
            *error = std::string("cannot remove the previous configuration file: ") + std::strerror(errno);
        return false;
    }
    const bool removed = ::unlink(path().c_str()) == 0;
    // errno comes from the unlink if that failed, otherwise from the folder sync, so the message
    // below fits both cases.
    if ((!removed && errno != ENOENT) || (removed && !syncFolder(m_stateDirectory))) {
        if (error)
            *error = std::string("cannot remove the configuration file: ") + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace qvfilter
