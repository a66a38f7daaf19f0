// Bounds-checked reading helpers shared by the readers (not installed API).
#pragma once

#include "HostNameReaders.h"

#include <optional>
#include <string>

namespace qvfilter::detail {

// Big-endian integer of `width` bytes (1 to 8) at cursor, or none when the
// bytes run out. The cursor moves only on success.
inline std::optional<uint64_t> readBigEndian(size_t& cursor, ByteView bytes, size_t width)
{
    if (width == 0 || width > 8 || cursor > bytes.size() || bytes.size() - cursor < width)
        return std::nullopt;
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value = (value << 8) | bytes[cursor + i];
    cursor += width;
    return value;
}

// Like readLengthPrefixedVector, but a view into bytes instead of a copy.
inline std::optional<ByteView> readVectorView(size_t& cursor, ByteView bytes, size_t width)
{
    const auto length = readBigEndian(cursor, bytes, width);
    if (!length || bytes.size() - cursor < *length)
        return std::nullopt;
    const ByteView result = bytes.subspan(cursor, static_cast<size_t>(*length));
    cursor += static_cast<size_t>(*length);
    return result;
}

// True when bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF, no cut-off sequence).
bool isValidUtf8(ByteView bytes);

inline char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Case-insensitive for ASCII letters; pattern must already be lower-case.
inline bool startsWithLower(std::string_view text, std::string_view lowerPattern)
{
    if (text.size() < lowerPattern.size())
        return false;
    for (size_t i = 0; i < lowerPattern.size(); ++i) {
        if (asciiLower(text[i]) != lowerPattern[i])
            return false;
    }
    return true;
}

// Lower-cased copy of a name that has passed UTF-8 validation. Names on the
// wire are ASCII (IDNs travel as A-labels), so ASCII folding is all a
// comparison with the domain list needs, and it never changes byte offsets.
inline std::string lowerCopy(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = asciiLower(c);
    return result;
}

} // namespace qvfilter::detail
