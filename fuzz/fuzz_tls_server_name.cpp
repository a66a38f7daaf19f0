#include "FuzzChecks.h"
#include "HostNameReaders.h"

#include <cstdlib>

using namespace qvfilter;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const ByteView bytes(data, size);
    const SniffResult result = tlsServerName(bytes);
    if (result.kind == SniffResult::Kind::notHTTP)
        std::abort(); // the TLS reader never answers notHTTP
    if (result.isFound())
        fuzz::checkHost(result.host);

    // The same bytes taken as one handshake message and as an extensions
    // block reach the inner walks without the record layer in front.
    fuzz::checkHost(parseClientHello(bytes));
    fuzz::checkHost(findServerName(bytes));
    return 0;
}
