#pragma once

#include <QFuture>
#include <QObject>
#include <QPromise>

#include <QCoroFuture>

#include <memory>

namespace platform {

// A future that finishes at the next emission of `signal` by `sender`, for a
// coroutine to wait on. QCoro's own signal awaiter resumes the coroutine
// through a queued call: a second emission before the first call is
// delivered left a second call behind that resumed the coroutine again after
// it had moved on, or after it had ended and its frame was freed. Here the
// connection is direct and cut as it fires, so only one emission counts.
template <typename Sender, typename Signal> QFuture<void> nextEmission(Sender* sender, Signal signal)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(sender, signal, sender, [promise, connection] {
        QObject::disconnect(*connection);
        promise->finish();
    });
    return future;
}

} // namespace platform
