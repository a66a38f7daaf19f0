/*
 * Logs a critical message naming the called hook, then returns to the caller.
 */
#include "UnwiredHook.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcWiring, "com.quorvanel.Wiring")

void UnwiredHook::report(const char* hook)
{
    qCCritical(lcWiring, "Programming error: %s called, but this process's start-up installed no hook for it", hook);
}
