/*
 * Creates one shared center on first use, never deletes it, and emits posted names as a signal.
 */
#include "NotificationCenter.h"

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

void NotificationCenter::post(const QString& name) { emit posted(name); }

} // namespace platform
