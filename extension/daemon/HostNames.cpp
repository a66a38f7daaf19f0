/*
 * Reduces host text to one comparable form, with the literal test last so that 10.0.0.1. with its
 * trailing dot is still refused as an address.
 */
#include "HostNames.h"

#include "DomainListParser.h"

namespace qvfilter {

bool isIPLiteral(std::string_view host)
{
    if (host.find(':') != std::string_view::npos)
        return true;
    int parts = 0;
    size_t start = 0;
    while (true) {
        const size_t dot = host.find('.', start);
        const std::string_view part
            = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        ++parts;
        // Three digits at most keep value at 999 or less, so it cannot overflow. The empty test
        // refuses 1..2.3 and a text that ends in a dot.
        if (parts > 4 || part.empty() || part.size() > 3)
            return false;
        if (part.size() > 1 && part.front() == '0')
            return false;
        int value = 0;
        for (char c : part) {
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        if (value > 255)
            return false;
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return parts == 4;
}

std::optional<std::string> normalizeHost(std::optional<std::string_view> text)
{
    if (!text)
        return std::nullopt;
    std::string host = lowercaseUtf8(trimWhitespaceAndNewlines(*text));
    if (host.empty())
        return std::nullopt;
    // Only one dot goes: a.example.. becomes a.example. and keeps the other.
    if (host.back() == '.')
        host.pop_back();
    if (host.find(':') != std::string::npos)
        return std::nullopt;
    if (isIPLiteral(host))
        return std::nullopt;
    return host;
}

} // namespace qvfilter
