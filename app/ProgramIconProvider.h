#pragma once

#include <QQuickImageProvider>

namespace app {

// Serves the program's icon to QML as image://programicon/<any>.
class ProgramIconProvider : public QQuickImageProvider {
public:
    ProgramIconProvider();
    QPixmap requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) override;
};

} // namespace app
