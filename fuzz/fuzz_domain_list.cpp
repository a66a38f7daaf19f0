// A domain list as the application or a user's file hands it over: every
// kept entry is a lower-case name with a dot, and the set built from the
// list blocks each entry and its sub-domains.
#include "DomainListParser.h"
#include "DomainLists.h"

#include <cstdlib>
#include <string>
#include <vector>

using namespace qvfilter;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!isValidUtf8(text))
        return 0;
    std::vector<std::string> kept;
    DomainSet::Builder builder;
    builder.reserve(size / 4 + 1, size);
    forEachListedDomain(text, [&](std::string_view name) {
        if (name.empty() || name.find('.') == std::string_view::npos)
            std::abort();
        for (char c : name) {
            if (c >= 'A' && c <= 'Z')
                std::abort();
        }
        kept.emplace_back(name);
        builder.add(name);
    });
    const DomainLists lists(std::make_shared<const DomainSet>(builder.build()), nullptr);
    for (const std::string& name : kept) {
        const uint16_t port = DomainSet::portOf(name);
        const std::string host = port ? name.substr(0, name.rfind(':')) : name;
        // A name that is a single label before its port is never matched alone.
        if (host.find('.') == std::string::npos)
            continue;
        if (!lists.isBlocked(host, port) || !lists.isBlocked("sub." + host, port))
            std::abort();
    }
    return 0;
}
