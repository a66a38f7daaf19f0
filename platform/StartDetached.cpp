/*
 * Ties an unawaited task's completion to a context object.
 */
#include "StartDetached.h"

#include <QCoreApplication>

namespace platform {

void startDetached(QCoro::Task<> task, QObject* owner)
{
    // The fallback is null before QCoreApplication exists.
    QCoro::connect(std::move(task), owner ? owner : QCoreApplication::instance(), [] {});
}

} // namespace platform
