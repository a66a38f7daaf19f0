/*
 * Picks software rendering when the folder has no renderD* entry, or is missing, unless either Qt
 * backend variable is non-empty.
 */
#include "GraphicsDevice.h"

#include <QDir>

namespace platform {

bool GraphicsDevice::hasRenderNode(const QString& driFolder)
{
    // Device nodes are not regular files, so QDir::Files alone would not list them.
    return !QDir(driFolder).entryList({ QStringLiteral("renderD*") }, QDir::System | QDir::Files).isEmpty();
}

bool GraphicsDevice::preferSoftwareRendering(const QString& driFolder)
{
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        return false;
    return !hasRenderNode(driFolder);
}

} // namespace platform
