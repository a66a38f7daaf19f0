// Writing a whole buffer to a file or a socket, however the kernel splits
// it. A socket whose peer went away fails the write instead of raising
// SIGPIPE.
#pragma once

#include <string_view>

namespace qvfilter {

class FdWriter {
public:
    static bool writeAll(int fd, std::string_view data);
};

} // namespace qvfilter
