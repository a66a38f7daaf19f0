#pragma once

#include <QCoroTask>

class QObject;

namespace platform {

// Runs `task` to its end without anyone awaiting it: work a caller starts and
// does not wait for (a scan, a hand-over, a reconcile pass). Its result is
// dropped; with `owner` gone before it ends, nothing more of it is delivered
// to the owner's thread. Without an owner the application owns it.
void startDetached(QCoro::Task<> task, QObject* owner = nullptr);

} // namespace platform
