// The gallery's accessibility audit finds what a screen reader would miss:
// one faulty control of each kind beside sound ones.
#include "tools/screens/AccessibilityAudit.h"

#include "support/QmlPage.h"

#include <QAccessible>
#include <QQmlComponent>
#include <QQuickView>
#include <QTemporaryFile>

#include <gtest/gtest.h>

namespace {

TEST(AccessibilityAuditX11Test, NamesEachControlThatLacksARoleANameOrAState)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (run under scripts/with-session)";
    QAccessible::setActive(true);
    QTemporaryFile page(QDir::tempPath() + QStringLiteral("/auditXXXXXX.qml"));
    ASSERT_TRUE(page.open());
    page.write(R"(
import QtQuick
import Quorvanel.Style
Column {
    width: 400; height: 400
    KitButton { objectName: "named"; width: 40; height: 20; text: "Start" }
    KitButton { objectName: "nameless"; width: 40; height: 20 }
    ChoiceButton { objectName: "choice"; width: 40; height: 20; text: "Steam"; checked: true }
    KitTextField { objectName: "field"; width: 80; placeholderText: "Name" }
    KitTextField { objectName: "blankField"; width: 80 }
    // Takes Tab but tells nobody what it is.
    Rectangle { objectName: "silent"; width: 40; height: 20; activeFocusOnTab: true }
}
)");
    page.close();
    auto view = testsupport::showQmlPage(QUrl::fromLocalFile(page.fileName()).toString(), QSize(400, 400), {},
        [](QQmlEngine& engine) { engine.addImportPath(QStringLiteral("qrc:/qt/qml")); });
    ASSERT_TRUE(view);
    const accessibilityaudit::Result result = accessibilityaudit::audit(*view);
    const QString all = result.problems.join(QLatin1Char('\n'));
    EXPECT_EQ(result.controls, 5) << all.toStdString();
    const QList<std::pair<const char*, const char*>> expected { { "nameless", "no name" }, { "blankField", "no name" },
        { "silent", "Tab stop with no control role" } };
    for (const auto& [name, lack] : expected) {
        const bool found = std::any_of(result.problems.begin(), result.problems.end(), [&](const QString& line) {
            return line.contains(QLatin1String(name)) && line.contains(QLatin1String(lack));
        });
        EXPECT_TRUE(found) << name << ": " << lack << "\n" << all.toStdString();
    }
    EXPECT_EQ(result.problems.size(), expected.size()) << all.toStdString();
}

} // namespace
