// The gallery's accessibility audit finds what a screen reader would miss:
// one faulty control of each kind beside sound ones.
#include "tools/screens/AccessibilityAudit.h"

#include "support/QmlPage.h"

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QQmlComponent>
#include <QQuickView>
#include <QTemporaryFile>

#include <gtest/gtest.h>

namespace {

// A page of the kit's controls, made with accessibility already on, as under
// a screen reader.
std::unique_ptr<QQuickView> showKitPage(const char* qml)
{
    QAccessible::setActive(true);
    // The XXXXXX becomes a unique part of the name, and the .qml ending stays. The file is deleted
    // when this object goes out of scope, so showQmlPage() must have loaded the page by the time
    // it returns.
    QTemporaryFile page(QDir::tempPath() + QStringLiteral("/auditXXXXXX.qml"));
    if (!page.open())
        return nullptr;
    page.write("import QtQuick\nimport Quorvanel.Style\n");
    page.write(qml);
    // Closing writes out what is still buffered, so the engine reads the whole page; it does not
    // delete the file.
    page.close();
    return testsupport::showQmlPage(QUrl::fromLocalFile(page.fileName()).toString(), QSize(400, 400), {},
        [](QQmlEngine& engine) { engine.addImportPath(QStringLiteral("qrc:/qt/qml")); });
}

// Each faulty control on the page has one fault and must give exactly one problem line, while the
// sound ones beside it must give none. A control added here therefore changes the count of
// controls, the list of expected faults, or both.
TEST(AccessibilityAuditX11Test, NamesEachControlThatLacksARoleANameOrAState)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (run under scripts/with-session)";
    auto view = showKitPage(R"(
Column {
    width: 400; height: 400
    KitButton { objectName: "named"; width: 40; height: 20; text: "Start" }
    KitButton { objectName: "nameless"; width: 40; height: 20 }
    ChoiceButton { objectName: "choice"; width: 40; height: 20; text: "Steam"; checked: true }
    KitTextField { objectName: "field"; width: 80; placeholderText: "Name" }
    KitTextField { objectName: "blankField"; width: 80 }
    KitTextField { id: pin; objectName: "pin"; width: 80; placeholderText: "PIN"; echoMode: TextInput.Password; text: "4821" }
    KitButton { objectName: "off"; width: 40; height: 20; text: "Add"; enabled: false }
    // Takes Tab but tells nobody what it is.
    Rectangle { objectName: "silent"; width: 40; height: 20; activeFocusOnTab: true }
    // Says it is a field, but nothing can type into it.
    Rectangle {
        objectName: "paintedField"; width: 40; height: 20; activeFocusOnTab: true
        Accessible.role: Accessible.EditableText; Accessible.name: "Search"
    }
    // A switch drawn as a push button: on, but not something that can be on.
    KitButton { objectName: "pushSwitch"; width: 40; height: 20; text: "Wi-Fi"; checked: true }
    // Shows the typed PIN beside its field.
    Text { objectName: "echo"; text: pin.text; Accessible.role: Accessible.StaticText; Accessible.name: text }
    Column {
        enabled: false
        KitButton { objectName: "offInside"; width: 40; height: 20; text: "Next month" }
    }
    // A close glyph and a weekday letter say nothing of what they are; a
    // day of the month reads as itself.
    KitButton { objectName: "glyph"; width: 40; height: 20; text: "✕" }
    KitText { objectName: "letter"; text: "T" }
    KitText { objectName: "dayNumber"; text: "7" }
}
)");
    ASSERT_TRUE(view);
    const accessibilityaudit::Result result = accessibilityaudit::audit(*view);
    const QString all = result.problems.join(QLatin1Char('\n'));
    // Six KitButtons, one ChoiceButton, three KitTextFields and the painted field make 11. The
    // texts and the rectangle without a role are no part of that sum.
    EXPECT_EQ(result.controls, 11) << all.toStdString();
    // Pairs of an object name and the words its problem line must contain.
    const QList<std::pair<const char*, const char*>> expected { { "nameless", "no name" }, { "blankField", "no name" },
        { "silent", "Tab stop with no control role" }, { "paintedField", "text not editable" },
        { "pushSwitch", "checked without being checkable" }, { "echo", "reads out a hidden field's text" },
        { "glyph", "a lone character for a name" }, { "letter", "a lone character read out" } };
    for (const auto& [name, lack] : expected) {
        // Name and fault must stand in the same line; found in two different lines they would
        // prove nothing.
        const bool found = std::any_of(result.problems.begin(), result.problems.end(), [&](const QString& line) {
            return line.contains(QLatin1String(name)) && line.contains(QLatin1String(lack));
        });
        EXPECT_TRUE(found) << name << ": " << lack << "\n" << all.toStdString();
    }
    // The loop finds faults the audit missed, this finds those it made up: a complaint about the
    // day number "7", say, would make nine lines instead of eight.
    EXPECT_EQ(result.problems.size(), expected.size()) << all.toStdString();
}

// The kit's own fields and buttons give a screen reader what the audit asks:
// typing through the bus lands in the field as typing would, a password reads
// as its mask, and a disabled button (or one in a disabled row) says so.
TEST(AccessibilityAuditX11Test, KitFieldsAndButtonsTellTheirTextAndState)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (run under scripts/with-session)";
    auto view = showKitPage(R"(
Column {
    width: 400; height: 400
    property string edited
    KitTextField {
        objectName: "pin"; width: 80; placeholderText: "PIN"; echoMode: TextInput.Password
        maximumLength: 4; validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
        onTextEdited: parent.edited = text
    }
    KitTextField { objectName: "name"; width: 80; Accessible.name: "Schedule name"; text: "Work" }
    KitTextField { objectName: "locked"; width: 80; placeholderText: "Locked"; readOnly: true; text: "fixed" }
    Column { enabled: false; KitButton { objectName: "next"; width: 40; height: 20; text: "Next month" } }
    ChoiceButton { objectName: "choice"; width: 40; height: 20; text: "Steam"; checked: true }
}
)");
    ASSERT_TRUE(view);
    // Finds a visible item by its objectName and gives its accessible interface, or null if it has
    // none. Qt's accessibility cache owns the interface, so it must not be deleted, and it is of
    // use only while the view lives.
    auto node = [&](const char* name) {
        return QAccessible::queryAccessibleInterface(testsupport::findVisible(view->rootObject(), QLatin1String(name)));
    };

    QAccessibleInterface* pin = node("pin");
    // The lines below call through these pointers, so a missing interface has to end the test here
    // instead of crashing it.
    ASSERT_TRUE(pin && pin->editableTextInterface() && pin->textInterface());
    EXPECT_EQ(pin->text(QAccessible::Name), QStringLiteral("PIN"));
    EXPECT_TRUE(pin->state().passwordEdit);
    // More than fits, and letters: the field keeps what typing would.
    pin->editableTextInterface()->replaceText(0, 0, QStringLiteral("482193"));
    // The six digits are cut to the field's maximumLength of 4.
    EXPECT_EQ(pin->object()->property("text").toString(), QStringLiteral("4821"));
    // TextInput emits textEdited for a user's edits but not when its text property is set from
    // code, so a filled "edited" shows that the text came in the way typing does.
    EXPECT_EQ(view->rootObject()->property("edited").toString(), QStringLiteral("4821"));
    // Position 4 is the end of a field that is already full, and the validator takes digits only,
    // so the letter has to be refused.
    pin->editableTextInterface()->insertText(4, QStringLiteral("x"));
    EXPECT_EQ(pin->object()->property("text").toString(), QStringLiteral("4821"));
    // A screen reader can read the content as the value or through the text interface, so neither
    // may show digits of the PIN.
    for (const QString& said : { pin->text(QAccessible::Value), pin->textInterface()->text(0, 4) })
        EXPECT_FALSE(said.contains(QLatin1Char('4')) || said.contains(QLatin1Char('8'))) << said.toStdString();
    // The length is still told truly, one masked character for each digit.
    EXPECT_EQ(pin->textInterface()->characterCount(), 4);

    QAccessibleInterface* name = node("name");
    ASSERT_TRUE(name && name->editableTextInterface());
    EXPECT_EQ(name->text(QAccessible::Name), QStringLiteral("Schedule name"));
    // Setting the value is a third way to write, beside replaceText() and insertText(), and must
    // replace the old "Work" whole.
    name->setText(QAccessible::Value, QStringLiteral("Deep work"));
    EXPECT_EQ(name->textInterface()->text(0, name->textInterface()->characterCount()), QStringLiteral("Deep work"));
    // The Column in between has no accessible role, so it is left out of the tree and the field's
    // parent is the window itself.
    EXPECT_EQ(name->parent(), QAccessible::queryAccessibleInterface(view.get()));

    QAccessibleInterface* locked = node("locked");
    ASSERT_TRUE(locked && locked->editableTextInterface());
    EXPECT_TRUE(locked->state().readOnly);
    // The range 0 to 5 covers all of "fixed". A read-only field still offers the editing
    // interface, so the refusal must come from the call itself.
    locked->editableTextInterface()->replaceText(0, 5, QStringLiteral("changed"));
    EXPECT_EQ(locked->object()->property("text").toString(), QStringLiteral("fixed"));

    QAccessibleInterface* next = node("next");
    ASSERT_TRUE(next);
    // Only the Column around the button is disabled; Qt Quick passes that down, and the button
    // must report it as its own state while it keeps its role and name.
    EXPECT_TRUE(next->state().disabled);
    EXPECT_EQ(next->role(), QAccessible::Button);
    EXPECT_EQ(next->text(QAccessible::Name), QStringLiteral("Next month"));

    QAccessibleInterface* choice = node("choice");
    ASSERT_TRUE(choice);
    // The check box role is what lets this control be checked, unlike the checked KitButton that
    // the audit test above expects to be reported.
    EXPECT_EQ(choice->role(), QAccessible::CheckBox);
    EXPECT_TRUE(choice->state().checkable && choice->state().checked && !choice->state().disabled);
    // The toggle action lets a screen reader switch the choice without the mouse or keyboard.
    EXPECT_TRUE(choice->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
}

} // namespace
