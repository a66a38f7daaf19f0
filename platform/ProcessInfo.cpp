/*
 * Answers which role the process plays by searching its argument list, taken from setArguments()
 * once that has been called and from QCoreApplication before then.
 */
#include "ProcessInfo.h"

#include <QCoreApplication>

#include <mutex>
#include <unistd.h>

namespace platform {
namespace {
    std::mutex s_mutex;
    QStringList s_arguments;
    // Kept apart from the list, so that an empty list set on purpose still counts as set.
    bool s_set = false;
} // namespace

void ProcessInfo::setArguments(const QStringList& arguments)
{
    std::lock_guard lock(s_mutex);
    s_arguments = arguments;
    s_set = true;
}

QStringList ProcessInfo::arguments()
{
    {
        std::lock_guard lock(s_mutex);
        if (s_set)
            return s_arguments;
    }
    return QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
}

bool ProcessInfo::isEnforcerAgent() { return arguments().contains(QString::fromLatin1(kEnforcerArgument)); }

bool ProcessInfo::isHostsHelper() { return arguments().contains(QString::fromLatin1(kHostsHelperArgument)); }

qint64 ProcessInfo::pid() { return qint64(::getpid()); }

} // namespace platform
