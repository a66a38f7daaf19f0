/*
 * Feeds raw bytes to httpHostHeader and aborts when the answer breaks its contract: a found host
 * must pass checkHost, and the three other kinds it may give must carry no host.
 */
#include "FuzzChecks.h"
#include "HostNameReaders.h"

#include <cstdlib>

using namespace qvfilter;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const ByteView bytes(data, size);
    const SniffResult result = httpHostHeader(bytes);
    switch (result.kind) {
    case SniffResult::Kind::found:
        fuzz::checkHost(result.host);
        break;
    case SniffResult::Kind::needMore:
    case SniffResult::Kind::notHTTP:
    case SniffResult::Kind::beyondBounds:
        if (!result.host.empty())
            std::abort();
        break;
    case SniffResult::Kind::noHost:
        std::abort(); // the HTTP reader never answers noHost
    }
    return 0;
}
