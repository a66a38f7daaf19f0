// Where the icon theme has no entry of ours (a build-tree run, a user-local
// install), the windows still carry the program's own icon, not a stand-in.
#include "app/WindowIcon.h"

#include "support/TestEnvironment.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>

namespace {

class WindowIconX11Test : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        IsolatedHome::SetUp();
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            GTEST_SKIP() << "needs a GUI application";
    }
};

TEST_F(WindowIconX11Test, WithoutAThemeEntryTheBundledIconIsUsed)
{
    const QStringList searchPaths = QIcon::themeSearchPaths();
    QIcon::setThemeSearchPaths({ home() });
    const QIcon icon = app::WindowIcon::icon();
    QIcon::setThemeSearchPaths(searchPaths);

    ASSERT_TRUE(QFile::exists(QStringLiteral(":/quorvanel/images/AppIcon.svg"))) << "bundled with the program";
    ASSERT_FALSE(icon.isNull());
    const QImage expected = QIcon(QStringLiteral(":/quorvanel/images/AppIcon.svg"))
                                .pixmap(64, 64)
                                .toImage()
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage drawn = icon.pixmap(64, 64).toImage().convertToFormat(expected.format());
    EXPECT_EQ(drawn.pixel(32, 32), expected.pixel(32, 32));
    EXPECT_EQ(drawn.pixel(20, 12), expected.pixel(20, 12));
}

} // namespace
