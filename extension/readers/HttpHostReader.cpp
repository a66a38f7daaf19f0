#include "HostNameReaders.h"

#include "ByteReading.h"

#include <algorithm>

namespace qvfilter {

namespace {

    constexpr size_t kMaxMethodBytes = 16 * 1024;

    bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

    // Whitespace a server may take for the space between the words of a
    // request line: space, tab, vertical tab, form feed and a bare CR.
    bool isLineSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

    // The value of the first Host field among the header lines (which start
    // after the first line break), folded lines joined with a space as a
    // server that takes them does; none when there is no Host field. A
    // server may take whitespace between the name and its colon too.
    std::optional<std::string_view> hostFieldValueView(std::string_view lines, std::string* folded)
    {
        for (size_t at = lines.find('\n'); at != std::string_view::npos; at = lines.find('\n', at + 1)) {
            std::string_view line = lines.substr(at + 1);
            if (!detail::startsWithLower(line, "host"))
                continue;
            size_t colon = 4;
            while (colon < line.size() && isSpaceOrTab(line[colon]))
                ++colon;
            if (colon == line.size() || line[colon] != ':')
                continue;
            const size_t valueStart = at + 1 + colon + 1;
            size_t end = lines.find('\n', valueStart);
            if (end == std::string_view::npos || end + 1 >= lines.size() || !isSpaceOrTab(lines[end + 1]))
                return lines.substr(valueStart, end == std::string_view::npos ? end : end - valueStart);
            // obs-fold: the value goes on in lines that start with whitespace.
            folded->assign(lines.substr(valueStart, end - valueStart));
            while (end != std::string_view::npos && end + 1 < lines.size() && isSpaceOrTab(lines[end + 1])) {
                const size_t next = lines.find('\n', end + 1);
                std::string_view piece = lines.substr(end + 1, next == std::string_view::npos ? next : next - end - 1);
                if (!folded->empty() && folded->back() == '\r')
                    folded->pop_back();
                *folded += ' ';
                *folded += piece;
                end = next;
            }
            return std::string_view(*folded);
        }
        return std::nullopt;
    }

    // The host of a Host field's value: the first word, its port cut off.
    std::string hostOfFieldValue(std::string_view value)
    {
        // A NUL ends the value as it ends the name for the server's C string.
        value = value.substr(0, value.find_first_of(std::string_view("\r\0", 2)));
        while (!value.empty() && isSpaceOrTab(value.front()))
            value.remove_prefix(1);
        value = value.substr(0, value.find_first_of(" \t"));
        // First non-empty piece between colons: cuts a port off (and leaves a
        // bracketed IPv6 literal without a ".", so it is not taken as a name).
        while (!value.empty()) {
            const size_t colon = value.find(':');
            const std::string_view piece = value.substr(0, colon);
            if (!piece.empty())
                return std::string(piece);
            if (colon == std::string_view::npos)
                break;
            value.remove_prefix(colon + 1);
        }
        return {};
    }

    // A character of an HTTP token (a method is one: GET, MKCOL, PROPFIND...).
    bool isTokenCharacter(uint8_t c)
    {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            return true;
        return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
    }

} // namespace

SniffResult httpHostHeader(ByteView bytes)
{
    if (startsLikeHttp2Preface(bytes))
        return http2Authority(bytes);
    if (bytes.size() > kMaxHttpHeadBytes)
        bytes = bytes.first(kMaxHttpHeadBytes);
    const bool capped = bytes.size() == kMaxHttpHeadBytes;
    // Bytes that might still become a request but already fill what is
    // read: a server may find a host further on, so they are never let go
    // unread.
    const SniffResult unfinished = capped ? SniffResult::beyondBounds() : SniffResult::needMore();
    // Empty lines ahead of the request line are ignored, as servers do, and
    // so is whitespace ahead of its method.
    size_t start = 0;
    while (start < bytes.size() && (bytes[start] == '\r' || bytes[start] == '\n' || isLineSpace(bytes[start])))
        ++start;
    if (start == bytes.size())
        return start == 0 ? SniffResult::notHTTP() : unfinished;
    // A request line is a method (a token), a target and an HTTP version,
    // apart by whitespace of any of the kinds servers may take for a space.
    size_t method = start;
    while (method < bytes.size() && isTokenCharacter(bytes[method]))
        ++method;
    // No server takes a request line longer than this (they stop at 8 or
    // 16 KiB), so a longer word is another protocol's bytes, as a bulk
    // upload of letters is.
    if (method - start > kMaxMethodBytes)
        return SniffResult::notHTTP();
    if (method == bytes.size())
        return unfinished;
    if (method == start || !isLineSpace(bytes[method]))
        return SniffResult::notHTTP();
    size_t target = method;
    while (target < bytes.size() && isLineSpace(bytes[target]))
        ++target;
    size_t targetEnd = target;
    while (targetEnd < bytes.size() && !isLineSpace(bytes[targetEnd]) && bytes[targetEnd] != '\n')
        ++targetEnd;
    if (targetEnd == bytes.size())
        return unfinished;

    const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // An absolute-form target carries the host, and a server takes it from
    // there rather than from Host.
    const std::string_view targetText = all.substr(target, targetEnd - target);
    for (std::string_view scheme : { std::string_view("http://"), std::string_view("https://") }) {
        if (!detail::startsWithLower(targetText, scheme))
            continue;
        std::string_view authority = targetText.substr(scheme.size());
        authority = authority.substr(0, authority.find_first_of("/?#"));
        if (const size_t at = authority.rfind('@'); at != std::string_view::npos)
            authority.remove_prefix(at + 1);
        const std::string_view host = authority.substr(0, authority.find(':'));
        const ByteView hostBytes(reinterpret_cast<const uint8_t*>(host.data()), host.size());
        if (host.find('.') != std::string_view::npos && detail::isValidUtf8(hostBytes))
            return SniffResult::found(detail::lowerCopy(host));
        break;
    }
    // The version: a line that has none is no request a server reads a
    // Host field for, and bytes of another protocol are known for what
    // they are from their first line.
    size_t version = targetEnd;
    while (version < bytes.size() && isLineSpace(bytes[version]))
        ++version;
    constexpr std::string_view kVersionPrefix = "http/";
    const std::string_view versionText = all.substr(version, std::min(kVersionPrefix.size(), all.size() - version));
    if (version == targetEnd || !detail::startsWithLower(versionText, kVersionPrefix.substr(0, versionText.size())))
        return SniffResult::notHTTP();
    const size_t lineEnd = all.find('\n', version);
    if (lineEnd == std::string_view::npos)
        return unfinished;

    // Only the request line and the header fields count: a body (an upload,
    // an OCSP request) may be anything. Lines may end in CRLF or a bare LF.
    size_t headEnd = all.find("\n\r\n", lineEnd);
    headEnd = std::min(headEnd, all.find("\n\n", lineEnd));
    if (headEnd == std::string_view::npos && !capped)
        return SniffResult::needMore();
    const std::string_view text = all.substr(0, headEnd == std::string_view::npos ? all.size() : headEnd + 1);

    std::string folded;
    const std::optional<std::string_view> value = hostFieldValueView(text.substr(lineEnd), &folded);
    if (!value)
        return headEnd == std::string_view::npos ? SniffResult::beyondBounds() : SniffResult::notHTTP();
    const std::string host = hostOfFieldValue(*value);
    const ByteView hostBytes(reinterpret_cast<const uint8_t*>(host.data()), host.size());
    if (host.find('.') == std::string::npos || !detail::isValidUtf8(hostBytes))
        return SniffResult::notHTTP();
    return SniffResult::found(detail::lowerCopy(host));
}

std::string toString(const SniffResult& result)
{
    switch (result.kind) {
    case SniffResult::Kind::found:
        return "found(" + result.host + ")";
    case SniffResult::Kind::needMore:
        return "needMore";
    case SniffResult::Kind::noHost:
        return "noHost";
    case SniffResult::Kind::notHTTP:
        return "notHTTP";
    case SniffResult::Kind::beyondBounds:
        return "beyondBounds";
    }
    return "unknown";
}

namespace detail {

    bool isValidUtf8(ByteView bytes)
    {
        size_t i = 0;
        const size_t n = bytes.size();
        while (i < n) {
            const uint8_t b = bytes[i];
            if (b < 0x80) {
                ++i;
                continue;
            }
            size_t length = 0;
            uint32_t codePoint = 0;
            uint32_t minimum = 0;
            if ((b & 0xE0) == 0xC0) {
                length = 2;
                codePoint = b & 0x1F;
                minimum = 0x80;
            } else if ((b & 0xF0) == 0xE0) {
                length = 3;
                codePoint = b & 0x0F;
                minimum = 0x800;
            } else if ((b & 0xF8) == 0xF0) {
                length = 4;
                codePoint = b & 0x07;
                minimum = 0x10000;
            } else {
                return false;
            }
            if (n - i < length)
                return false;
            for (size_t k = 1; k < length; ++k) {
                const uint8_t c = bytes[i + k];
                if ((c & 0xC0) != 0x80)
                    return false;
                codePoint = (codePoint << 6) | (c & 0x3F);
            }
            if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
                return false;
            i += length;
        }
        return true;
    }

} // namespace detail

} // namespace qvfilter
