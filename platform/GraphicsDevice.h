#pragma once

#include <QString>

namespace platform {

// Which renderer the window should use. Without a GPU, Mesa's software
// OpenGL (llvmpipe) maps about 65 MiB of LLVM and spends most of a second
// compiling shaders at start, to draw flat 2D screens that Qt Quick's own
// software renderer draws with far less of both. The glass controls fall
// back to their flat look there, as they do wherever shaders are missing.
class GraphicsDevice {
public:
    // A GPU is there when the kernel offers a render node (renderD*) for it.
    static bool hasRenderNode(const QString& driFolder = QStringLiteral("/dev/dri"));

    // True when the window should draw in software: no render node, and the
    // person has not chosen a scene-graph backend through Qt's own
    // environment variables (QT_QUICK_BACKEND, QSG_RHI_BACKEND).
    static bool preferSoftwareRendering(const QString& driFolder = QStringLiteral("/dev/dri"));
};

} // namespace platform
