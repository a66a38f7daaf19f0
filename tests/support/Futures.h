#pragma once

#include <QEventLoop>
#include <QFuture>

namespace testsupport {

// Work that finishes on this thread's event loop (a continuation attached
// with a context object) needs the loop turning while the test waits.
template <typename T> T resultOf(QFuture<T> future)
{
    QEventLoop loop;
    while (!future.isFinished())
        loop.processEvents(QEventLoop::WaitForMoreEvents, 50);
    return future.result();
}

} // namespace testsupport
