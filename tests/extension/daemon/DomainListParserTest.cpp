#include "DomainListParser.h"
#include "HostNames.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace qvfilter;

TEST(DomainListParser, SplitsAtEveryKindOfLineBreak)
{
    const std::string text
        = "a.com\nb.com\rc.com\r\nd.com\ve.com\ff.com\xC2\x85g.com\xE2\x80\xA8h.com\xE2\x80\xA9i.com";
    EXPECT_EQ(parseDomainList(text),
        (std::vector<std::string> { "a.com", "b.com", "c.com", "d.com", "e.com", "f.com", "g.com", "h.com", "i.com" }));
}

TEST(DomainListParser, TrimsLowercasesAndDropsCommentsAndSingleLabels)
{
    const std::string text = "  Shop.Example.COM \t\n# comment.com\n\n com \nlocalhost\n\xC2\xA0x.org\xE3\x80\x80\n"
                             "trailing.dot.\n#\nDUP.com\ndup.com\n\xC3\x84Q.DE\n";
    EXPECT_EQ(parseDomainList(text),
        (std::vector<std::string> { "dup.com", "shop.example.com", "trailing.dot.", "x.org", "xn--q-zfa.de" }));
}

// Clients send internationalised names in their A-label form; an entry
// that has none is left out (and logged), the rest of the list stays.
TEST(DomainListParser, InternationalNamesBecomeALabels)
{
    const std::string tooLong = std::string(64, 'a') + "\xC3\xBC.example\n"; // label over 63 bytes
    const std::string text = "b\xC3\xBC"
                             "cher.example\n" // bücher.example
                             "B\xC3\x9C"
                             "CHER.example:8443\n" // upper case, with a port
                             "fa\xC3\x9F.de\n" // ß: kept as itself (not "ss")
                             "xn--bcher-kva.example\n"
                             "\xCC\x81"
                             "accent.example\n" // starts with a combining mark
        + tooLong
        + std::string("\0 b\xC3\xBC"
                      "cher.example\n",
            18)
        + // a NUL would cut the name short
        "after.example\n"
        "zeros.example:0051\n"; // one port however it is written
    EXPECT_EQ(parseDomainList(text),
        (std::vector<std::string> { "after.example", "xn--bcher-kva.example", "xn--bcher-kva.example:8443",
            "xn--fa-hia.de", "zeros.example:51" }));
}

namespace {

// What addListedDomains puts in a set, sorted.
std::vector<std::string> namesAdded(std::string_view text)
{
    DomainSet::Builder builder;
    builder.reserve(1, text.size());
    addListedDomains(text, builder);
    std::vector<std::string> names;
    builder.build().forEachName([&](std::string_view name) { names.emplace_back(name); });
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// A line is read several bytes at a time where enough of the text follows
// it and byte by byte at the text's end, and a set is filled from short
// plain lines in blocks: each line reads the same every way.
TEST(DomainListParser, LinesReadAlikeWhereverTheyStand)
{
    struct Case {
        std::string line;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        { "A.B", { "a.b" } },
        { "FIFTEEN-BYTES.X", { "fifteen-bytes.x" } },
        { "SIXTEEN-BYTES.XY", { "sixteen-bytes.xy" } },
        { "ABCDEFGHIJKLMNOPQRSTUVWXYZ.Example", { "abcdefghijklmnopqrstuvwxyz.example" } },
        { "nodotinthefirstsixteen.com", { "nodotinthefirstsixteen.com" } },
        { "no-dot-anywhere-in-this-long-line", {} },
        { "# a-commented.example-of-some-length", {} },
        { "long-name-with-a-port.example:08443", { "long-name-with-a-port.example:8443" } },
        { "sixteen-bytes-ok.B\xC3\x9C"
          "CHER.example",
            { "sixteen-bytes-ok.xn--bcher-kva.example" } },
        { "a-long-line-before-a.cr\rsecond.example", { "a-long-line-before-a.cr", "second.example" } },
        { std::string(300, 'x') + ".example", { std::string(300, 'x') + ".example" } },
        { std::string(59, 'Y') + ".com", { std::string(59, 'y') + ".com" } },
        { std::string(60, 'Y') + ".com", { std::string(60, 'y') + ".com" } },
        { "inner space.example", { "inner space.example" } },
        { "  Trimmed.Example ", { "trimmed.example" } },
        { "crlf.example\r", { "crlf.example" } },
        { "del\x7F.example", { "del\x7F.example" } },
        { "#no-space-comment.example", {} },
        { "localhost", {} },
        { "", {} },
    };
    // What follows a line must not count: it holds every kind of byte.
    const std::string filler = "# Filler.Example:80\t\xC3\xA9" + std::string(40, '-');
    for (const Case& c : cases) {
        for (const std::string& text : { c.line + "\n" + filler, filler + "\n" + c.line, c.line }) {
            std::vector<std::string> names;
            forEachListedDomain(text, [&](std::string_view name) { names.emplace_back(name); });
            EXPECT_EQ(names, c.names) << text;
            std::sort(names.begin(), names.end());
            EXPECT_EQ(namesAdded(text), names) << text;
        }
    }
}

TEST(DomainListParser, EmptyTextGivesNothing)
{
    EXPECT_TRUE(parseDomainList("").empty());
    EXPECT_TRUE(parseDomainList("\n\r\n  \n").empty());
}

TEST(DomainListParser, Utf8Validation)
{
    EXPECT_TRUE(isValidUtf8("plain.com\n\xC3\xA4\xE2\x80\xA8\xF0\x9F\x98\x80"));
    for (const char* bad : { "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF", "a\x80" })
        EXPECT_FALSE(isValidUtf8(bad)) << bad;
}

TEST(HostNames, Normalize)
{
    struct Case {
        std::optional<std::string> in;
        std::optional<std::string> out;
    };
    const Case cases[] = {
        { std::nullopt, std::nullopt },
        { "", std::nullopt },
        { "  \n", std::nullopt },
        { " Shop.Example.COM. ", "shop.example.com" },
        { "example.com..", "example.com." },
        { ".", "" },
        { "example.com:443", std::nullopt },
        { "::1", std::nullopt },
        { "10.0.0.1", std::nullopt },
        { "10.0.0.1.", std::nullopt },
        { "010.0.0.1", "010.0.0.1" },
        { "1.2.3", "1.2.3" },
        { "1.2.3.256", "1.2.3.256" },
    };
    for (const auto& c : cases) {
        std::optional<std::string_view> in;
        if (c.in)
            in = *c.in;
        EXPECT_EQ(normalizeHost(in), c.out) << (c.in ? *c.in : "<none>");
    }
}

TEST(HostNames, IPLiteral)
{
    for (const char* yes : { "10.0.0.1", "0.0.0.0", "255.255.255.255", "::1", "fe80::1" })
        EXPECT_TRUE(isIPLiteral(yes)) << yes;
    for (const char* no : { "010.0.0.1", "1.2.3", "1.2.3.256", "1.2.3.4.5", "1..3.4", "a.b.c.d", "+1.2.3.4", "" })
        EXPECT_FALSE(isIPLiteral(no)) << no;
}
