// The stored configuration file: whatever decodes must encode back to a
// file that decodes to the same configuration.
#include "FilterConfigurationStore.h"

#include <cstdlib>

using namespace qvfilter;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto config = FilterConfigurationStore::decode(text);
    if (!config)
        return 0;
    const auto again = FilterConfigurationStore::decode(FilterConfigurationStore::encode(*config));
    if (!again || !(*again == *config))
        std::abort();
    return 0;
}
