/*
 * Holds the minimum drawing size and a set of warnings already logged, so that repeated failures
 * do not flood the log.
 */
#include "GlassRenderer.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcGlass, "com.quorvanel.GlassRenderer")

bool GlassRenderer::canDraw(qreal width, qreal height) { return width > 2 && height > 2; }

void GlassRenderer::noteFlatLook(const QString& control, const QString& reason)
{
    const QString key = control + QLatin1Char('\n') + reason;
    if (m_noted.contains(key))
        return;
    m_noted.insert(key);
    qCWarning(lcGlass).noquote() << control << "draws its flat look:" << reason;
}
