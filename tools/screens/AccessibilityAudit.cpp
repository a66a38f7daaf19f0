/*
 * Checks a live window for what a screen reader user would miss and returns the faults as lines of
 * text. Three passes share one result: the first collects the text held in hidden fields, the
 * second walks the accessibility tree from the window down, and the third walks the item tree for
 * Tab stops. The order matters, because the second pass compares against the collected text and
 * the third skips items the second already recorded as controls.
 */
#include "AccessibilityAudit.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleEditableTextInterface>
#include <QMetaEnum>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>

#include <algorithm>
#include <functional>

namespace accessibilityaudit {

namespace {

    bool pressable(QAccessible::Role role)
    {
        switch (role) {
        case QAccessible::Button:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::PageTab:
        case QAccessible::ComboBox:
        case QAccessible::MenuItem:
        case QAccessible::ButtonMenu:
        case QAccessible::ButtonDropDown:
        case QAccessible::ListItem:
        case QAccessible::Link:
            return true;
        default:
            return false;
        }
    }

    // Adds the controls that are typed into or adjusted, which need no press action. A node
    // outside this set is not counted as a control, and a Tab stop without such a role is a
    // problem.
    bool interactive(QAccessible::Role role)
    {
        return pressable(role) || role == QAccessible::EditableText || role == QAccessible::Slider
            || role == QAccessible::SpinBox;
    }

    // A role value with no key in the enum comes out as bare hexadecimal, so 0x10000 reads
    // "10000".
    QString roleName(QAccessible::Role role)
    {
        const char* key = QMetaEnum::fromType<QAccessible::Role>().valueToKey(role);
        return key ? QString::fromLatin1(key) : QString::number(int(role), 16);
    }

    // Gives a problem line its start, such as: CheckBox "Wifi" (QQuickItem wifi at 12,40). The
    // place is the item's top left corner in scene coordinates, and is left out for a node with no
    // item behind it.
    QString describe(QAccessibleInterface* node, QQuickItem* item)
    {
        QString where;
        if (item) {
            const QPointF at = item->mapToScene(QPointF(0, 0));
            where = QStringLiteral(" (%1%2 at %3,%4)")
                        .arg(QString::fromLatin1(item->metaObject()->className()),
                            item->objectName().isEmpty() ? QString() : QLatin1Char(' ') + item->objectName())
                        .arg(qRound(at.x()))
                        .arg(qRound(at.y()));
        }
        return QStringLiteral("%1 \"%2\"%3").arg(roleName(node->role()), node->text(QAccessible::Name), where);
    }

    // Seen by the eye: shown, and not faded out to nothing along the way up.
    bool seen(const QQuickItem* item)
    {
        if (!item->isVisible())
            return false;
        // isVisible() already takes hidden parents into account, but opacity() is the item's own
        // value, so a child at 1 under a parent at 0 is found only by climbing.
        for (const QQuickItem* i = item; i; i = i->parentItem())
            if (qFuzzyIsNull(i->opacity()))
                return false;
        return true;
    }

    // A field that hides what was typed (TextInput.echoMode other than Normal).
    bool hidesText(const QQuickItem* item)
    {
        // Matched by class name, which also holds for types derived from it; a null item counts as
        // hiding nothing. Normal is 0 in the enum.
        return item && item->inherits("QQuickTextInput") && item->property("echoMode").toInt() != 0;
    }

    // Returns one phrase for each fault, so one control can add several problem lines; an empty
    // list means it passed. The item may be null, and the checks that compare against it are then
    // skipped.
    QStringList lacks(QAccessibleInterface* node, QQuickItem* item)
    {
        QStringList what;
        const QAccessible::Role role = node->role();
        const QString name = node->text(QAccessible::Name).trimmed();
        if (name.isEmpty())
            what << QStringLiteral("no name");
        // A lone letter or glyph ("T", "X", "✕") says nothing of what it is;
        // a lone number reads as itself (a day of the month).
        else if (name.size() == 1 && !name.at(0).isDigit())
            what << QStringLiteral("a lone character for a name");
        const QAccessible::State state = node->state();
        if (role == QAccessible::EditableText && !state.readOnly && !node->editableTextInterface())
            what << QStringLiteral("text not editable by assistive technology");
        if (hidesText(item) && !state.passwordEdit)
            what << QStringLiteral("hidden text not exposed as a password");
        // Either action is enough, since a check box may offer toggle instead of press. Without an
        // action interface the list is empty and the control is reported.
        if (pressable(role)) {
            QAccessibleActionInterface* actions = node->actionInterface();
            const QStringList names = actions ? actions->actionNames() : QStringList();
            if (!names.contains(QAccessibleActionInterface::pressAction())
                && !names.contains(QAccessibleActionInterface::toggleAction()))
                what << QStringLiteral("no press action");
        }
        if ((role == QAccessible::Slider || role == QAccessible::SpinBox) && !node->valueInterface())
            what << QStringLiteral("no value");
        if ((role == QAccessible::CheckBox || role == QAccessible::RadioButton) && !state.checkable)
            what << QStringLiteral("no checked state");
        if (state.checked && !state.checkable)
            what << QStringLiteral("checked without being checkable");
        if (item && !item->isEnabled() && !state.disabled)
            what << QStringLiteral("exposed as enabled while disabled");
        if (role == QAccessible::PageTab && !state.checkable && !state.selectable)
            what << QStringLiteral("no selected state");
        // Tabs, menu and list items are reached with the arrows from the one
        // that holds the Tab stop; every other control is a Tab stop of its own.
        const bool arrowReached = role == QAccessible::PageTab || role == QAccessible::MenuItem
            || role == QAccessible::ListItem || role == QAccessible::RadioButton;
        // Radio buttons count as reached by arrows too, and disabled or read-only controls need no
        // Tab stop.
        if (item && !arrowReached && !state.disabled && !state.readOnly && !item->activeFocusOnTab())
            what << QStringLiteral("not reached with Tab");
        return what;
    }

    // Everything assistive technology reads of a node, its text as well.
    QString readOut(QAccessibleInterface* node)
    {
        // The line breaks keep the end of one text and the start of the next from running together
        // into a match that no single text contains.
        QString all = node->text(QAccessible::Name) + QLatin1Char('\n') + node->text(QAccessible::Description)
            + QLatin1Char('\n') + node->text(QAccessible::Value);
        if (QAccessibleTextInterface* text = node->textInterface())
            all += QLatin1Char('\n') + text->text(0, text->characterCount());
        return all;
    }

} // namespace

Result audit(QQuickWindow& window)
{
    Result result;
    // What the window's hidden fields hold: no node may read it out.
    QStringList secrets;
    std::function<void(QQuickItem*)> gather = [&](QQuickItem* item) {
        // An empty field must be left out: every string contains the empty string, so each node
        // would be reported. Items that are not visible are searched too, as childItems() returns
        // them all.
        if (hidesText(item) && !item->property("text").toString().isEmpty())
            secrets << item->property("text").toString();
        for (QQuickItem* child : item->childItems())
            gather(child);
    };
    gather(window.contentItem());

    QSet<QQuickItem*> checked;
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        // An invisible node ends the walk for its whole subtree. The null test covers a window
        // that has no accessible interface, which leaves the control count at 0.
        if (!node || node->state().invisible)
            return;
        auto* item = qobject_cast<QQuickItem*>(node->object());
        if (interactive(node->role())) {
            ++result.controls;
            checked.insert(item);
            for (const QString& lack : lacks(node, item))
                result.problems << describe(node, item) + QStringLiteral(": ") + lack;
        }
        const QString name = node->text(QAccessible::Name).trimmed();
        if (!interactive(node->role()) && name.size() == 1 && !name.at(0).isDigit())
            result.problems << describe(node, item) + QStringLiteral(": a lone character read out");
        const QString said = readOut(node);
        if (std::any_of(secrets.begin(), secrets.end(), [&](const QString& secret) { return said.contains(secret); }))
            result.problems << describe(node, item) + QStringLiteral(": reads out a hidden field's text");
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(&window));

    // Whatever the keyboard stops on is a control the reader must know of.
    std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
        // Children go with it, since nothing below a hidden or fully transparent item can be seen.
        if (!seen(item))
            return;
        if (item->activeFocusOnTab() && item->isEnabled() && !checked.contains(item)) {
            QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
            if (node && node->state().invisible)
                return;
            if (!node || !interactive(node->role()))
                result.problems << QStringLiteral("Tab stop with no control role (%1%2)")
                                       .arg(QString::fromLatin1(item->metaObject()->className()),
                                           item->objectName().isEmpty() ? QString()
                                                                        : QLatin1Char(' ') + item->objectName());
        }
        for (QQuickItem* child : item->childItems())
            visit(child);
    };
    visit(window.contentItem());
    return result;
}

} // namespace accessibilityaudit
