// Packet headers as the netfilter queue hands them over: any bytes.
#include "PacketInfo.h"

#include <cstdlib>

using namespace qvfilter;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto info = PacketInfo::parse(ByteView(data, size));
    if (!info)
        return 0;
    // The payload is a view into the packet, never past its end.
    if (info->payload.size() > size)
        std::abort();
    if (!info->payload.empty()
        && (info->payload.data() < data || info->payload.data() + info->payload.size() > data + size))
        std::abort();
    if ((info->family != 4 && info->family != 6) || (info->protocol != 6 && info->protocol != 17))
        std::abort();
    (void)info->destinationText();
    return 0;
}
