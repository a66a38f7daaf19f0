#include "HostNameReaders.h"

#include "ByteReading.h"

#include <algorithm>
#include <array>

namespace qvfilter {

namespace {

    constexpr std::string_view kPreface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";
    constexpr size_t kFrameHeader = 9;
    constexpr uint8_t kHeadersFrame = 0x1;
    constexpr uint8_t kContinuationFrame = 0x9;
    constexpr uint8_t kEndHeaders = 0x4;
    constexpr uint8_t kPadded = 0x8;
    constexpr uint8_t kPriority = 0x20;
    constexpr uint64_t kStaticAuthority = 1;
    constexpr uint64_t kStaticHost = 38;
    constexpr uint64_t kStaticEntries = 61;
    // A header block is read for at most this many fields before the
    // authority (clients send it among the first four, a Host field may come
    // later); one that names none by then is beyond what is read.
    constexpr size_t kMaxFields = 256;

    // Code length of each symbol of the HPACK Huffman code (256 is the end
    // of string). The code is canonical: the lengths alone define it.
    // clang-format off
    constexpr std::array<uint8_t, 257> kHuffmanLengths = {
        13, 23, 28, 28, 28, 28, 28, 28, 28, 24, 30, 28, 28, 30, 28, 28,
        28, 28, 28, 28, 28, 28, 30, 28, 28, 28, 28, 28, 28, 28, 28, 28,
        6, 10, 10, 12, 13, 6, 8, 11, 10, 10, 8, 11, 8, 6, 6, 6,
        5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 7, 8, 15, 6, 12, 10,
        13, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
        7, 7, 7, 7, 7, 7, 7, 7, 8, 7, 8, 13, 19, 13, 14, 6,
        15, 5, 6, 5, 6, 5, 6, 6, 6, 5, 7, 7, 6, 6, 6, 5,
        6, 7, 6, 5, 5, 6, 7, 7, 7, 7, 7, 15, 11, 14, 13, 28,
        20, 22, 20, 20, 22, 22, 22, 23, 22, 23, 23, 23, 23, 23, 24, 23,
        24, 24, 22, 23, 24, 23, 23, 23, 23, 21, 22, 23, 22, 23, 23, 24,
        22, 21, 20, 22, 22, 23, 23, 21, 23, 22, 22, 24, 21, 22, 23, 23,
        21, 21, 22, 21, 23, 22, 23, 23, 20, 22, 22, 22, 23, 22, 22, 23,
        26, 26, 20, 19, 22, 23, 22, 25, 26, 26, 26, 27, 27, 26, 24, 25,
        19, 21, 26, 27, 27, 26, 27, 24, 21, 21, 26, 26, 28, 27, 27, 27,
        20, 24, 20, 21, 22, 21, 21, 23, 22, 22, 25, 25, 24, 24, 26, 23,
        26, 27, 26, 26, 27, 27, 27, 27, 27, 28, 27, 27, 27, 27, 27, 26,
        30,
    };
    // clang-format on

    struct HuffmanTables {
        std::array<uint16_t, 257> symbols {}; // by code length, then symbol
        std::array<uint32_t, 32> firstCode {}; // canonical code of the first symbol of each length
        std::array<uint16_t, 32> firstIndex {}; // its place in symbols
        std::array<uint16_t, 32> count {};
    };

    constexpr HuffmanTables makeHuffmanTables()
    {
        HuffmanTables t;
        size_t next = 0;
        for (uint8_t length = 1; length < 32; ++length) {
            t.firstIndex[length] = static_cast<uint16_t>(next);
            for (uint16_t symbol = 0; symbol < 257; ++symbol) {
                if (kHuffmanLengths[symbol] == length)
                    t.symbols[next++] = symbol;
            }
            t.count[length] = static_cast<uint16_t>(next - t.firstIndex[length]);
        }
        uint32_t code = 0;
        for (uint8_t length = 1; length < 32; ++length) {
            t.firstCode[length] = code;
            code = (code + t.count[length]) << 1;
        }
        return t;
    }

    constexpr HuffmanTables kHuffman = makeHuffmanTables();

    // HPACK integer with an N-bit prefix in the byte at cursor.
    std::optional<uint64_t> readInteger(size_t& cursor, ByteView block, int prefixBits)
    {
        if (cursor >= block.size())
            return std::nullopt;
        const uint8_t mask = static_cast<uint8_t>((1u << prefixBits) - 1);
        uint64_t value = block[cursor++] & mask;
        if (value < mask)
            return value;
        for (int shift = 0; shift <= 28; shift += 7) {
            if (cursor >= block.size())
                return std::nullopt;
            const uint8_t b = block[cursor++];
            value += uint64_t(b & 0x7F) << shift;
            if ((b & 0x80) == 0)
                return value;
        }
        return std::nullopt; // longer than any length or index here
    }

    std::optional<std::string> readString(size_t& cursor, ByteView block)
    {
        if (cursor >= block.size())
            return std::nullopt;
        const bool huffman = block[cursor] & 0x80;
        const auto length = readInteger(cursor, block, 7);
        if (!length || block.size() - cursor < *length)
            return std::nullopt;
        const ByteView text = block.subspan(cursor, size_t(*length));
        cursor += size_t(*length);
        if (huffman)
            return huffmanDecode(text);
        return std::string(reinterpret_cast<const char*>(text.data()), text.size());
    }

    struct Field {
        std::string name;
        std::string value;
    };

    // The authority (or Host) of the first header block, or none when the
    // block does not name one or cannot be read; *tooMany when it was read
    // as far as kMaxFields without naming one.
    std::optional<std::string> authorityOf(ByteView block, bool* tooMany)
    {
        std::vector<Field> inserted; // this block's own dynamic entries, newest first
        auto nameOf = [&](uint64_t index) -> std::optional<std::string> {
            if (index == kStaticAuthority)
                return std::string(":authority");
            if (index == kStaticHost)
                return std::string("host");
            if (index >= 1 && index <= kStaticEntries)
                return std::string(); // a static name of no interest here
            if (index > kStaticEntries && index - kStaticEntries <= inserted.size())
                return inserted[size_t(index - kStaticEntries - 1)].name;
            return std::nullopt; // an entry of an earlier block: none on a first request
        };
        size_t cursor = 0;
        for (size_t fields = 0; cursor < block.size() && fields < kMaxFields; ++fields) {
            const uint8_t first = block[cursor];
            if (first & 0x80) { // indexed field
                const auto index = readInteger(cursor, block, 7);
                if (!index || *index == 0)
                    return std::nullopt;
                if (*index > kStaticEntries) {
                    if (*index - kStaticEntries > inserted.size())
                        return std::nullopt;
                    const Field& field = inserted[size_t(*index - kStaticEntries - 1)];
                    if ((field.name == ":authority" || field.name == "host") && !field.value.empty())
                        return field.value;
                }
                continue;
            }
            if ((first & 0xE0) == 0x20) { // dynamic table size update
                if (!readInteger(cursor, block, 5))
                    return std::nullopt;
                continue;
            }
            const bool indexing = (first & 0xC0) == 0x40;
            const auto index = readInteger(cursor, block, indexing ? 6 : 4);
            if (!index)
                return std::nullopt;
            std::optional<std::string> name = *index == 0 ? readString(cursor, block) : nameOf(*index);
            if (!name)
                return std::nullopt;
            const auto value = readString(cursor, block);
            if (!value)
                return std::nullopt;
            if ((*name == ":authority" || *name == "host") && !value->empty())
                return value;
            if (indexing)
                inserted.insert(inserted.begin(), Field { std::move(*name), *value });
        }
        *tooMany = cursor < block.size();
        return std::nullopt;
    }

    // "user@host:port" → host; none unless it is a name with a ".".
    std::optional<std::string> hostOfAuthority(std::string_view authority)
    {
        if (const size_t at = authority.rfind('@'); at != std::string_view::npos)
            authority.remove_prefix(at + 1);
        if (!authority.empty() && authority.front() == '[')
            return std::nullopt; // an IPv6 literal names no listed host
        authority = authority.substr(0, authority.find(':'));
        const ByteView bytes(reinterpret_cast<const uint8_t*>(authority.data()), authority.size());
        if (authority.find('.') == std::string_view::npos || !detail::isValidUtf8(bytes))
            return std::nullopt;
        return detail::lowerCopy(authority);
    }

} // namespace

std::optional<std::string> huffmanDecode(ByteView bytes)
{
    std::string text;
    uint32_t code = 0;
    uint8_t length = 0;
    for (uint8_t byte : bytes) {
        for (int bit = 7; bit >= 0; --bit) {
            code = (code << 1) | ((byte >> bit) & 1u);
            if (++length > 30)
                return std::nullopt;
            const uint32_t offset = code - kHuffman.firstCode[length];
            if (code >= kHuffman.firstCode[length] && offset < kHuffman.count[length]) {
                const uint16_t symbol = kHuffman.symbols[kHuffman.firstIndex[length] + offset];
                if (symbol == 256)
                    return std::nullopt; // the end-of-string code inside a string
                text += static_cast<char>(symbol);
                code = 0;
                length = 0;
            }
        }
    }
    // What is left must be padding: fewer than 8 bits, all ones.
    if (length > 7 || code != (1u << length) - 1)
        return std::nullopt;
    return text;
}

bool startsLikeHttp2Preface(ByteView bytes)
{
    const size_t n = std::min(bytes.size(), kPreface.size());
    return n > 0 && std::equal(bytes.begin(), bytes.begin() + std::ptrdiff_t(n), kPreface.begin());
}

SniffResult http2Authority(ByteView bytes)
{
    if (!startsLikeHttp2Preface(bytes))
        return SniffResult::notHTTP();
    if (bytes.size() < kPreface.size())
        return SniffResult::needMore();
    // Frames before the first HEADERS (SETTINGS, WINDOW_UPDATE, PRIORITY)
    // are stepped over; its CONTINUATION frames complete its block.
    Bytes block;
    bool inBlock = false;
    size_t offset = kPreface.size();
    while (bytes.size() - offset >= kFrameHeader) {
        const size_t length = (size_t(bytes[offset]) << 16) | (size_t(bytes[offset + 1]) << 8) | bytes[offset + 2];
        const uint8_t type = bytes[offset + 3];
        const uint8_t flags = bytes[offset + 4];
        const size_t payloadStart = offset + kFrameHeader;
        if (bytes.size() - payloadStart < length)
            return SniffResult::needMore(payloadStart + length);
        ByteView payload = bytes.subspan(payloadStart, length);
        offset = payloadStart + length;
        if (!inBlock && type != kHeadersFrame)
            continue;
        if (inBlock && type != kContinuationFrame)
            return SniffResult::notHTTP();
        if (type == kHeadersFrame) {
            size_t pad = 0;
            if (flags & kPadded) {
                if (payload.empty())
                    return SniffResult::notHTTP();
                pad = payload[0];
                payload = payload.subspan(1);
            }
            if (flags & kPriority) {
                if (payload.size() < 5)
                    return SniffResult::notHTTP();
                payload = payload.subspan(5);
            }
            if (pad > payload.size())
                return SniffResult::notHTTP();
            payload = payload.first(payload.size() - pad);
            inBlock = true;
        }
        block.insert(block.end(), payload.begin(), payload.end());
        if (flags & kEndHeaders) {
            bool tooMany = false;
            const auto authority = authorityOf(block, &tooMany);
            if (!authority)
                return tooMany ? SniffResult::beyondBounds() : SniffResult::notHTTP();
            const auto host = hostOfAuthority(*authority);
            return host ? SniffResult::found(*host) : SniffResult::notHTTP();
        }
    }
    return SniffResult::needMore();
}

} // namespace qvfilter
