#pragma once

#include "platform/ReduceMotion.h"
#include "support/TestEnvironment.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace testsupport {

// Scenes drawn by the software renderer with reduce motion off: what the
// decorations' frame tests look at. Both are put back afterwards.
class MovingSceneTest : public IsolatedHome {
protected:
    void SetUp() override
    {
        IsolatedHome::SetUp();
        m_api = QQuickWindow::graphicsApi();
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        platform::ReduceMotion::shared().setOverride(false);
    }
    void TearDown() override
    {
        platform::ReduceMotion::shared().setOverride(std::nullopt);
        QQuickWindow::setGraphicsApi(m_api);
        IsolatedHome::TearDown();
    }

private:
    QSGRendererInterface::GraphicsApi m_api = QSGRendererInterface::Unknown;
};

// The first visible item of that name under `item`, depth first.
inline QQuickItem* findVisible(QQuickItem* item, const QString& name)
{
    if (!item || !item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findVisible(child, name))
            return found;
    return nullptr;
}

// A page of our QML modules in a window of its own on the X server, shown and
// exposed; none (and a failed test) when it does not load.
inline std::unique_ptr<QQuickView> showQmlPage(const QString& url, QSize size,
    const QVariantMap& initialProperties = {}, const std::function<void(QQmlEngine&)>& prepare = {})
{
    auto view = std::make_unique<QQuickView>();
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    // Qt 6.4 does not look in the resource tree of qt_add_qml_module by itself.
    view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    if (prepare)
        prepare(*view->engine());
    if (!initialProperties.isEmpty())
        view->setInitialProperties(initialProperties);
    view->setSource(QUrl(url));
    EXPECT_EQ(view->status(), QQuickView::Ready) << view->errors().value(0).toString().toStdString();
    if (view->status() != QQuickView::Ready)
        return nullptr;
    view->resize(size);
    view->show();
    view->requestActivate();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    return view;
}

// A scene of QML given as text, in a window of its own on the X server; its
// root object goes before the window.
struct QmlScene {
    std::unique_ptr<QQuickView> view;
    std::unique_ptr<QObject> root;
    QQuickItem* item() const { return qobject_cast<QQuickItem*>(root.get()); }
};

// The scene shown at `size` and exposed; an empty one (and a failed test)
// when it does not load or show.
inline QmlScene showQmlScene(const char* qml, QSize size)
{
    QmlScene scene;
    scene.view = std::make_unique<QQuickView>();
    scene.view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(scene.view->engine());
    component.setData(qml, QUrl());
    scene.root.reset(component.create());
    EXPECT_TRUE(scene.item()) << component.errorString().toStdString();
    if (!scene.item())
        return {};
    scene.item()->setParentItem(scene.view->contentItem());
    scene.view->resize(size);
    scene.view->show();
    const bool exposed = QTest::qWaitForWindowExposed(scene.view.get());
    EXPECT_TRUE(exposed);
    if (!exposed)
        return {};
    return scene;
}

// Waits up to 3 s for the visible item of that name, then clicks its middle.
inline bool clickVisible(QQuickView& view, const QString& name, int settleMs = 30)
{
    QQuickItem* item = nullptr;
    const bool shown = waitUntil([&] { return (item = findVisible(view.contentItem(), name)) != nullptr; }, 3000);
    EXPECT_TRUE(shown) << name.toStdString();
    if (!shown)
        return false;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&view, Qt::LeftButton, {}, centre.toPoint());
    settle(settleMs);
    return true;
}

} // namespace testsupport
