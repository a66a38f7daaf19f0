// The domain lists a decision is made on: the configuration's and the
// domain file's, each parsed once into an immutable set. A new list makes a
// new DomainLists; nothing in one ever changes.
#pragma once

#include "DomainSet.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace qvfilter {

class DomainLists {
public:
    using SetPointer = std::shared_ptr<const DomainSet>;

    DomainLists();
    DomainLists(SetPointer configured, SetPointer file);

    const SetPointer& configured() const { return m_configured; }
    const SetPointer& file() const { return m_file; }
    bool empty() const { return m_configured->empty() && m_file->empty(); }
    // The ports of "host:port" entries of both lists, sorted, no duplicates.
    std::vector<uint16_t> ports() const;
    bool listsPort(uint16_t port) const { return m_configured->listsPort(port) || m_file->listsPort(port); }

    // Whether `host` or one of its parent domains (never a top-level label
    // alone) is listed; with the flow's destination port, also entries
    // naming that port.
    bool isBlocked(std::string_view host, uint16_t port = 0) const;

    static const SetPointer& emptySet();

private:
    SetPointer m_configured;
    SetPointer m_file;
};

} // namespace qvfilter
