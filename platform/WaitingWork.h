#pragma once

class QThreadPool;

namespace platform {

// The threads for work that waits on the world outside the program: another
// program (a password prompt), a folder on a slow disk, the filter's socket.
// Such work never runs on Qt's global pool: Qt draws software-rendered
// windows with that pool's threads, one per processor, and on a one- or
// two-processor computer a wait that held them stopped the window from
// drawing until the wait ended. Like the global pool, it waits for its work
// when the application ends.
QThreadPool* waitingPool();

} // namespace platform
