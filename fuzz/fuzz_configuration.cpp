// The stored configuration file: whatever decodes must encode back to a
// file that decodes to the same configuration, and the file checked in
// pieces (as a LOAD sends it) must be judged as when read whole.
#include "FilterConfigurationStore.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

using namespace qvfilter;

namespace {

void checkSnapshot(const std::string& text, const std::optional<FilterConfiguration>& config)
{
    const int fd = ::memfd_create("configuration", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        std::abort();
    const auto snapshot = FilterConfigurationStore::snapshotOpened(fd);
    if (snapshot.has_value() != config.has_value())
        std::abort();
    if (!snapshot)
        return;
    std::string sent;
    if (!snapshot->sendDomains([&](std::string_view piece) {
            sent += piece;
            return true;
        })
        || sent != config->domains || snapshot->enabled() != config->enabled
        || snapshot->updatedAt() != config->updatedAt || snapshot->holdWords() != config->hold.words())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto config = FilterConfigurationStore::decode(text);
    // A head longer than the snapshot reads at once is left to the whole
    // reading; shorter inputs must be judged alike.
    if (size <= 64 * 1024)
        checkSnapshot(text, config);
    if (!config)
        return 0;
    const auto again = FilterConfigurationStore::decode(FilterConfigurationStore::encode(*config));
    if (!again || !(*again == *config))
        std::abort();
    return 0;
}
