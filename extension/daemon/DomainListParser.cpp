#include "DomainListParser.h"

#include "DomainSet.h"

#include "Logger.h"

#include <idn2.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <locale.h>
#include <optional>

namespace qvfilter {

namespace {

    // Decodes one code point at `pos`; returns its length, 0 when invalid.
    size_t decodeUtf8(std::string_view text, size_t pos, char32_t& cp)
    {
        const auto b0 = static_cast<unsigned char>(text[pos]);
        if (b0 < 0x80) {
            cp = b0;
            return 1;
        }
        size_t len;
        char32_t min;
        if ((b0 & 0xE0) == 0xC0) {
            len = 2;
            cp = b0 & 0x1F;
            min = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            len = 3;
            cp = b0 & 0x0F;
            min = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            len = 4;
            cp = b0 & 0x07;
            min = 0x10000;
        } else {
            return 0;
        }
        if (pos + len > text.size())
            return 0;
        for (size_t i = 1; i < len; ++i) {
            const auto b = static_cast<unsigned char>(text[pos + i]);
            if ((b & 0xC0) != 0x80)
                return 0;
            cp = (cp << 6) | (b & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return 0;
        return len;
    }

    void appendUtf8(std::string& out, char32_t cp)
    {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    bool isLineBreak(char32_t cp)
    {
        return cp == 0x0A || cp == 0x0B || cp == 0x0C || cp == 0x0D || cp == 0x85 || cp == 0x2028 || cp == 0x2029;
    }

    bool isWhitespaceOrNewline(char32_t cp)
    {
        if (cp == 0x20 || (cp >= 0x09 && cp <= 0x0D) || cp == 0x85 || cp == 0xA0 || cp == 0x1680)
            return true;
        if (cp >= 0x2000 && cp <= 0x200A)
            return true;
        return cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
    }

    locale_t utf8Locale()
    {
        static locale_t loc = [] {
            locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
            return l;
        }();
        return loc;
    }

} // namespace

bool isValidUtf8(std::string_view text)
{
    size_t pos = 0;
    while (pos < text.size()) {
        // Lists are nearly all ASCII: 32 bytes at a time while they are
        // (every list change checks the whole text it reads).
        if (pos + 32 <= text.size()) {
            uint64_t words[4];
            std::memcpy(words, text.data() + pos, 32);
            if (((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ULL) == 0) {
                pos += 32;
                continue;
            }
        }
        if (pos + 8 <= text.size()) {
            uint64_t word;
            std::memcpy(&word, text.data() + pos, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                pos += 8;
                continue;
            }
        }
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        char32_t cp;
        const size_t len = decodeUtf8(text, pos, cp);
        if (len == 0)
            return false;
        pos += len;
    }
    return true;
}

std::string lowercaseUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const auto b = static_cast<unsigned char>(text[pos]);
        if (b < 0x80) {
            out += (b >= 'A' && b <= 'Z') ? static_cast<char>(b + 32) : static_cast<char>(b);
            ++pos;
            continue;
        }
        char32_t cp;
        const size_t len = decodeUtf8(text, pos, cp);
        if (len == 0) {
            out += text[pos++];
            continue;
        }
        char32_t lower = cp;
        if (locale_t loc = utf8Locale())
            lower = static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), loc));
        appendUtf8(out, lower);
        pos += len;
    }
    return out;
}

std::string_view trimWhitespaceAndNewlines(std::string_view text)
{
    size_t begin = 0;
    while (begin < text.size()) {
        char32_t cp;
        const size_t len = decodeUtf8(text, begin, cp);
        if (len == 0 || !isWhitespaceOrNewline(cp))
            break;
        begin += len;
    }
    size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last code point.
        size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        char32_t cp;
        const size_t len = decodeUtf8(text, start, cp);
        if (len == 0 || start + len != end || !isWhitespaceOrNewline(cp))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

namespace {

    // A name with letters outside ASCII as clients send it: its A-label form
    // ("xn--..."). A port ("host:8443") stays as it is. None when it cannot be
    // converted.
    std::optional<std::string> toAsciiName(const std::string& name, std::string* why)
    {
        std::string host = name;
        std::string port;
        if (const size_t colon = name.rfind(':');
            colon != std::string::npos && name.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
            host = name.substr(0, colon);
            port = name.substr(colon);
        }
        // The converter reads a C string: a NUL would silently cut the name short.
        if (host.find('\0') != std::string::npos) {
            *why = "it holds a NUL byte";
            return std::nullopt;
        }
        char* out = nullptr;
        int rc = idn2_to_ascii_8z(host.c_str(), &out, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
        if (rc != IDN2_OK) {
            // Names valid only under the older rules (such as "ß" and "ς").
            rc = idn2_to_ascii_8z(host.c_str(), &out, IDN2_NFC_INPUT | IDN2_TRANSITIONAL);
        }
        if (rc != IDN2_OK) {
            *why = idn2_strerror(rc);
            return std::nullopt;
        }
        std::string ascii(out);
        idn2_free(out);
        if (ascii.find('.') == std::string::npos) {
            *why = "it has no dot once converted";
            return std::nullopt;
        }
        return ascii + port;
    }

    // "host:0051" and "host:51" name one port, and the set matches a port by its
    // number written plainly.
    std::string withPlainPort(std::string name)
    {
        if (const uint16_t port = DomainSet::portOf(name))
            return name.substr(0, name.rfind(':') + 1) + std::to_string(port);
        return name;
    }

    // One line as it stands (any line breaks inside are split here), in full
    // Unicode: trimming, lower-casing, comments, then the A-label form.
    void handleUnicodeLine(std::string_view line, const std::function<void(std::string_view)>& keep)
    {
        const std::string_view trimmed = trimWhitespaceAndNewlines(line);
        if (trimmed.empty())
            return;
        const std::string lower = lowercaseUtf8(trimmed);
        if (lower.empty() || lower.front() == '#' || lower.find('.') == std::string::npos)
            return;
        const bool ascii = std::all_of(lower.begin(), lower.end(), [](char c) { return (c & 0x80) == 0; });
        if (ascii) {
            keep(withPlainPort(lower));
            return;
        }
        std::string why;
        if (const auto converted = toAsciiName(lower, &why)) {
            keep(withPlainPort(*converted));
            return;
        }
        Logger::limited(Logger::Level::error, "List entry skipped",
            "List entry skipped: \"" + lower + "\" cannot be written as an ASCII domain name (" + why + ")");
    }

    void forEachUnicodeLine(std::string_view text, const std::function<void(std::string_view)>& keep)
    {
        size_t lineStart = 0;
        size_t pos = 0;
        while (pos < text.size()) {
            char32_t cp;
            size_t len = decodeUtf8(text, pos, cp);
            if (len == 0) {
                ++pos; // callers pass valid UTF-8; never loop on a stray byte
                continue;
            }
            if (isLineBreak(cp)) {
                handleUnicodeLine(text.substr(lineStart, pos - lineStart), keep);
                pos += len;
                lineStart = pos;
                continue;
            }
            pos += len;
        }
        handleUnicodeLine(text.substr(lineStart), keep);
    }

} // namespace

namespace {

    // What the plain-line reading needs to know of a byte, looked up once per
    // byte instead of compared several times.
    enum ByteClass : uint8_t { kNotPlain = 1, kDot = 2, kColon = 4 };

    struct ByteTables {
        uint8_t lower[256];
        uint8_t kind[256];
        constexpr ByteTables()
            : lower()
            , kind()
        {
            for (int b = 0; b < 256; ++b) {
                lower[b] = static_cast<uint8_t>(b >= 'A' && b <= 'Z' ? b + 32 : b);
                kind[b] = 0;
                if (b >= 0x80 || b == '\r' || b == '\v' || b == '\f' || b == '\t')
                    kind[b] |= kNotPlain;
                if (b == '.')
                    kind[b] |= kDot;
                if (b == ':')
                    kind[b] |= kColon;
            }
        }
    };
    constexpr ByteTables kBytes;

#ifdef __SSE2__
    // The 16 bytes at `bytes` lower-cased into `lower`, and the kinds of the
    // first `count` of them: a line of a list usually fits in one or two
    // such steps, with no branch per byte.
    inline unsigned readSixteen(const char* bytes, char* lower, size_t count)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        const __m128i upper
            = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('A' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('Z' + 1)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lower), _mm_add_epi8(v, _mm_and_si128(upper, _mm_set1_epi8(0x20))));
        auto where = [&](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
        const __m128i control
            = _mm_or_si128(_mm_or_si128(where('\t'), where('\v')), _mm_or_si128(where('\f'), where('\r')));
        const unsigned inLine = count >= 16 ? 0xFFFFu : (1u << count) - 1;
        auto any = [&](__m128i m) { return (static_cast<unsigned>(_mm_movemask_epi8(m)) & inLine) != 0; };
        // Bytes from 0x80 up have their top bit set, as the mask's own are.
        return (any(_mm_or_si128(v, control)) ? unsigned { kNotPlain } : 0u)
            | (any(where('.')) ? unsigned { kDot } : 0u) | (any(where(':')) ? unsigned { kColon } : 0u);
    }
#endif

} // namespace

void forEachListedDomain(std::string_view text, const std::function<void(std::string_view)>& keep)
{
    // Nearly every line is plain ASCII ended by LF: those are read here, each
    // byte looked at once and lower-cased into a buffer on the stack. A line
    // with any other byte or line break goes through the Unicode reading.
    constexpr size_t kStep = 16;
    char buffer[256 + kStep]; // room for a whole step past the line's end
    std::string longLine;
    size_t start = 0;
    while (start <= text.size()) {
        const void* lf = std::memchr(text.data() + start, '\n', text.size() - start);
        const size_t end = lf ? static_cast<size_t>(static_cast<const char*>(lf) - text.data()) : text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        size_t first = 0;
        size_t last = line.size();
        while (first < last && line[first] == ' ')
            ++first;
        while (last > first && (line[last - 1] == ' ' || line[last - 1] == '\t'))
            --last;
        const size_t length = last - first;
        if (length == 0)
            continue;
        char* lower = buffer;
        if (length + kStep > sizeof buffer) {
            longLine.resize(length + kStep);
            lower = longLine.data();
        }
        unsigned kinds = 0;
        size_t i = 0;
#ifdef __SSE2__
        const char* bytes = line.data() + first;
        // Only where 16 bytes can be read: the last line of a text may end
        // at the end of its memory.
        const auto readable = static_cast<size_t>(text.data() + text.size() - bytes);
        for (; i < length && i + kStep <= readable; i += kStep)
            kinds |= readSixteen(bytes + i, lower + i, length - i);
#endif
        for (; i < length; ++i) {
            const auto b = static_cast<uint8_t>(line[first + i]);
            lower[i] = static_cast<char>(kBytes.lower[b]);
            kinds |= kBytes.kind[b];
        }
        if (kinds & kNotPlain) {
            forEachUnicodeLine(line, keep);
            continue;
        }
        // A comment, or a name without a dot (never matched alone).
        if (lower[0] == '#' || !(kinds & kDot))
            continue;
        const std::string_view name(lower, length);
        if (kinds & kColon)
            keep(withPlainPort(std::string(name)));
        else
            keep(name);
    }
}

void addListedDomains(std::string_view text, DomainSet::Builder& builder)
{
    const std::function<void(std::string_view)> add = [&](std::string_view name) { builder.add(name); };
    size_t start = 0;
#ifdef __SSE2__
    // Most lines of a long list are a short name of printable ASCII ended by
    // LF: such a line is classified and lower-cased 16 bytes at a time and
    // handed over as one block. Anything else (spaces to trim, a comment, a
    // port, a long name, other bytes) is read line by line as above, which
    // keeps the same.
    static_assert(DomainSet::Builder::kShortBlock == 64);
    alignas(16) char lower[64];
    while (start + 64 <= text.size()) {
        const char* line = text.data() + start;
        uint64_t breaks = 0;
        uint64_t other = 0;
        uint64_t dots = 0;
        const auto readStep = [&](int i) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line) + i);
            const __m128i upper
                = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('A' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('Z' + 1)));
            _mm_store_si128(
                reinterpret_cast<__m128i*>(lower) + i, _mm_add_epi8(v, _mm_and_si128(upper, _mm_set1_epi8(0x20))));
            // Bytes from 0x80 up compare as negative: not printable.
            const __m128i printable
                = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(' ')), _mm_cmplt_epi8(v, _mm_set1_epi8(0x7F)));
            const __m128i plain = _mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(':')), printable);
            const auto mask
                = [](__m128i m) { return static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(m))); };
            breaks |= mask(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))) << (16 * i);
            other |= (mask(plain) ^ 0xFFFF) << (16 * i);
            dots |= mask(_mm_cmpeq_epi8(v, _mm_set1_epi8('.'))) << (16 * i);
        };
        // Two steps whatever the line's length: names of under and over 16
        // bytes come mixed, and a branch on it would mispredict.
        readStep(0);
        readStep(1);
        if (breaks == 0) {
            readStep(2);
            readStep(3);
        }
        if (breaks == 0) {
            const void* lf = std::memchr(line, '\n', text.size() - start);
            const size_t end = lf ? static_cast<size_t>(static_cast<const char*>(lf) - text.data()) : text.size();
            forEachListedDomain(text.substr(start, end - start), add);
            start = end + 1;
            continue;
        }
        const auto length = static_cast<size_t>(__builtin_ctzll(breaks));
        const uint64_t inLine = (uint64_t { 1 } << length) - 1;
        if ((other & inLine) == 0 && (dots & inLine) != 0 && line[0] != '#')
            builder.addShort(lower, length);
        else if (length != 0)
            forEachListedDomain(text.substr(start, length), add);
        start += length + 1;
    }
#endif
    if (start < text.size())
        forEachListedDomain(text.substr(start), add);
}

std::vector<std::string> parseDomainList(std::string_view text)
{
    std::vector<std::string> out;
    forEachListedDomain(text, [&](std::string_view d) { out.emplace_back(d); });
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

} // namespace qvfilter
