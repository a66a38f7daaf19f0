// The administrator's word on a request the filter's hold refuses: polkit,
// asked on the system bus about the requesting process itself (its pid and
// start time, as the kernel gave them), so a process cannot borrow another's
// authorization. The call may wait while the user answers polkit's prompt.
#pragma once

#include <sys/types.h>

#include <string>

namespace qvfilter {

class PolkitAuthority {
public:
    static constexpr const char* kOverrideAction = "com.trevanholt.Quorvanel.ContentFilter.override";

    // True only when polkit answers that `pid` (running as `uid`) is
    // authorized for `action`; any failure to ask is a no, with `why` set.
    static bool checkAuthorization(pid_t pid, uid_t uid, const std::string& action, std::string* why);
};

} // namespace qvfilter
