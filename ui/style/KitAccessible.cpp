#include "KitAccessible.h"

#include "SheetTabFence.h"

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QAccessibleObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace kitaccessibility {

namespace {

    // TextInput.echoMode's values.
    enum EchoMode { Normal = 0, NoEcho = 1, Password = 2, PasswordEchoOnEdit = 3 };

    // The Accessible attached object the screens set the name and the like on.
    // Qt Quick may have made another one before it, while a screen reader
    // asked about the item as it was being made: that one never hears of the
    // screen's settings or runs its handlers, so the one QML keeps is taken.
    QObject* attachedOf(const QQuickItem* item)
    {
        auto* owner = const_cast<QQuickItem*>(item);
        for (QObject* child : item->children()) {
            if (!child->inherits("QQuickAccessibleAttached"))
                continue;
            const QQmlAttachedPropertiesFunc made = qmlAttachedPropertiesFunction(owner, child->metaObject());
            QObject* kept = made ? qmlAttachedPropertiesObject(owner, made, false) : nullptr;
            return kept ? kept : child;
        }
        return nullptr;
    }

    bool ignored(const QObject* attached) { return attached && attached->property("ignored").toBool(); }

    // The items under `item` a screen reader sees as its children: those that
    // speak for themselves, and the children of those that do not.
    void accessibleChildren(const QQuickItem* item, QList<QQuickItem*>& out)
    {
        for (QQuickItem* child : item->childItems()) {
            const QObject* attached = attachedOf(child);
            if (attached && !ignored(attached))
                out << child;
            else
                accessibleChildren(child, out);
        }
    }

    // Where an item sits in the tree and on the screen, as Qt Quick tells it.
    class ItemAccessible : public QAccessibleObject {
    public:
        explicit ItemAccessible(QQuickItem* item)
            : QAccessibleObject(item)
        {
        }

        QQuickItem* item() const { return static_cast<QQuickItem*>(object()); }

        QWindow* window() const override { return item()->window(); }

        QAccessibleInterface* parent() const override
        {
            QQuickWindow* window = item()->window();
            for (QQuickItem* up = item()->parentItem(); up; up = up->parentItem()) {
                if (window && up == window->contentItem())
                    break;
                const QObject* attached = attachedOf(up);
                if (!attached || ignored(attached))
                    continue;
                QAccessibleInterface* node = QAccessible::queryAccessibleInterface(up);
                if (node && node->indexOfChild(this) >= 0)
                    return node;
            }
            return window ? QAccessible::queryAccessibleInterface(window) : nullptr;
        }
        QAccessibleInterface* child(int index) const override
        {
            const QList<QQuickItem*> items = children();
            return index >= 0 && index < items.size() ? QAccessible::queryAccessibleInterface(items.at(index))
                                                      : nullptr;
        }
        int childCount() const override { return int(children().size()); }
        int indexOfChild(const QAccessibleInterface* node) const override
        {
            return node ? int(children().indexOf(qobject_cast<QQuickItem*>(node->object()))) : -1;
        }
        QAccessibleInterface* childAt(int x, int y) const override
        {
            const QList<QQuickItem*> items = children();
            for (auto i = items.size(); i > 0; --i) {
                QAccessibleInterface* node = QAccessible::queryAccessibleInterface(items.at(i - 1));
                if (node && node->rect().contains(x, y))
                    return node;
            }
            return nullptr;
        }
        QAccessibleInterface* focusChild() const override
        {
            for (QQuickItem* child : children())
                if (child->hasActiveFocus())
                    return QAccessible::queryAccessibleInterface(child);
            return nullptr;
        }

        QRect rect() const override { return onScreen(item()->boundingRect()); }

        QAccessible::State state() const override
        {
            const QQuickItem* it = item();
            QAccessible::State st;
            st.invisible
                = !it->window() || !it->isVisible() || qFuzzyIsNull(it->opacity()) || SheetTabFence::covers(it);
            st.disabled = !it->isEnabled();
            st.focusable = it->activeFocusOnTab();
            st.focused = it->hasActiveFocus();
            return st;
        }

    protected:
        QObject* attached() const { return attachedOf(item()); }
        QString attachedText(const char* name) const
        {
            const QObject* a = attached();
            return a ? a->property(name).toString() : QString();
        }
        bool attachedFlag(const char* name) const
        {
            const QObject* a = attached();
            return a && a->property(name).toBool();
        }
        QRect onScreen(const QRectF& local) const
        {
            const QQuickItem* it = item();
            if (!it->window())
                return {};
            const QRectF inScene = it->mapRectToScene(local);
            return QRect(it->window()->mapToGlobal(inScene.topLeft().toPoint()), inScene.size().toSize());
        }

        virtual QList<QQuickItem*> children() const
        {
            QList<QQuickItem*> items;
            accessibleChildren(item(), items);
            return items;
        }
    };

    class TextFieldAccessible : public ItemAccessible,
                                public QAccessibleTextInterface,
                                public QAccessibleEditableTextInterface,
                                public QAccessibleActionInterface {
    public:
        explicit TextFieldAccessible(QQuickItem* item)
            : ItemAccessible(item)
            , m_multiLine(item->inherits("QQuickTextEdit"))
        {
        }

        // A field's own parts (its frame, its placeholder) are not read.
        QAccessibleInterface* child(int) const override { return nullptr; }
        int childCount() const override { return 0; }
        int indexOfChild(const QAccessibleInterface*) const override { return -1; }
        QAccessibleInterface* childAt(int, int) const override { return nullptr; }
        QAccessibleInterface* focusChild() const override { return nullptr; }

        // A screen may show text that is only read and selected (a value to
        // copy) and say so with its role.
        QAccessible::Role role() const override
        {
            const QObject* a = attached();
            const int role = a ? a->property("role").toInt() : 0;
            return role ? QAccessible::Role(role) : QAccessible::EditableText;
        }

        QAccessible::State state() const override
        {
            QAccessible::State st = ItemAccessible::state();
            st.focusable = item()->isEnabled() && !st.invisible;
            st.readOnly = readOnly();
            st.editable = !st.readOnly;
            st.selectableText = true;
            st.multiLine = m_multiLine;
            st.passwordEdit = echo() != Normal;
            return st;
        }

        QString text(QAccessible::Text t) const override
        {
            switch (t) {
            case QAccessible::Name: {
                const QString name = attachedText("name");
                return name.isEmpty() ? item()->property("placeholderText").toString() : name;
            }
            case QAccessible::Description:
                return attachedText("description");
            case QAccessible::Value:
                return shown();
            default:
                return {};
            }
        }
        void setText(QAccessible::Text t, const QString& text) override
        {
            if (t == QAccessible::Value)
                replaceText(0, characterCount(), text);
        }

        void* interface_cast(QAccessible::InterfaceType t) override
        {
            switch (t) {
            case QAccessible::TextInterface:
                return static_cast<QAccessibleTextInterface*>(this);
            case QAccessible::EditableTextInterface:
                return role() == QAccessible::EditableText ? static_cast<QAccessibleEditableTextInterface*>(this)
                                                           : nullptr;
            case QAccessible::ActionInterface:
                return static_cast<QAccessibleActionInterface*>(this);
            default:
                return ItemAccessible::interface_cast(t);
            }
        }

        // Text: what the field shows, never what a hidden field holds.
        QString text(int start, int end) const override { return shown().mid(start, end - start); }
        int characterCount() const override { return int(shown().size()); }
        int cursorPosition() const override { return item()->property("cursorPosition").toInt(); }
        void setCursorPosition(int position) override { item()->setProperty("cursorPosition", position); }
        int selectionCount() const override { return selectionStart() != selectionEnd() ? 1 : 0; }
        void selection(int index, int* start, int* end) const override
        {
            *start = index == 0 ? selectionStart() : 0;
            *end = index == 0 ? selectionEnd() : 0;
        }
        void addSelection(int start, int end) override { setSelection(0, start, end); }
        void removeSelection(int) override { QMetaObject::invokeMethod(item(), "deselect"); }
        void setSelection(int, int start, int end) override
        {
            QMetaObject::invokeMethod(item(), "select", Q_ARG(int, start), Q_ARG(int, end));
        }
        QRect characterRect(int offset) const override
        {
            QRectF at;
            QMetaObject::invokeMethod(item(), "positionToRectangle", Q_RETURN_ARG(QRectF, at), Q_ARG(int, offset));
            return onScreen(at);
        }
        int offsetAtPoint(const QPoint&) const override { return -1; }
        void scrollToSubstring(int, int) override { }
        QString attributes(int offset, int* start, int* end) const override
        {
            *start = offset;
            *end = offset;
            return {};
        }

        // Editing goes through the field's own insert and remove, as typing
        // does, so what it refuses from the keyboard it refuses here too.
        void deleteText(int start, int end) override
        {
            if (!readOnly() && item()->isEnabled())
                QMetaObject::invokeMethod(item(), "remove", Q_ARG(int, start), Q_ARG(int, end));
        }
        void insertText(int offset, const QString& text) override
        {
            if (!readOnly() && item()->isEnabled())
                QMetaObject::invokeMethod(item(), "insert", Q_ARG(int, offset), Q_ARG(QString, text));
        }
        void replaceText(int start, int end, const QString& text) override
        {
            deleteText(start, end);
            insertText(start, text);
        }

        QStringList actionNames() const override { return { setFocusAction() }; }
        void doAction(const QString& name) override
        {
            if (name == setFocusAction() && item()->isEnabled())
                item()->forceActiveFocus(Qt::OtherFocusReason);
        }
        QStringList keyBindingsForAction(const QString&) const override { return {}; }

    private:
        int echo() const { return m_multiLine ? Normal : item()->property("echoMode").toInt(); }
        bool readOnly() const { return item()->property("readOnly").toBool(); }
        int selectionStart() const { return item()->property("selectionStart").toInt(); }
        int selectionEnd() const { return item()->property("selectionEnd").toInt(); }

        QString shown() const
        {
            const QString typed = item()->property("text").toString();
            switch (echo()) {
            case Normal:
                return typed;
            case NoEcho:
                return {};
            default: {
                const QString mask = item()->property("passwordCharacter").toString();
                return QString(typed.size(), mask.isEmpty() ? QChar(0x2022) : mask.at(0));
            }
            }
        }

        bool m_multiLine;
    };

    // A button as the screens set it up (role, name, checked and the like
    // on Accessible), and disabled when it is.
    class ButtonAccessible : public ItemAccessible, public QAccessibleActionInterface {
    public:
        using ItemAccessible::ItemAccessible;

        QAccessible::Role role() const override
        {
            const QObject* a = attached();
            const auto role = QAccessible::Role(a ? a->property("role").toInt() : 0);
            // A plain button is what Qt Quick itself states for a switch once
            // a screen reader is on: the template says more.
            return role == QAccessible::NoRole || role == QAccessible::Button ? templateRole() : role;
        }

        // What the template is, where the screen gave no role: a switch is a
        // check box to a screen reader, on or off.
        QAccessible::Role templateRole() const
        {
            const QQuickItem* it = item();
            if (it->inherits("QQuickTabButton"))
                return QAccessible::PageTab;
            if (it->inherits("QQuickRadioButton"))
                return QAccessible::RadioButton;
            if (it->inherits("QQuickCheckBox") || it->inherits("QQuickSwitch"))
                return QAccessible::CheckBox;
            if (it->inherits("QQuickMenuItem"))
                return QAccessible::MenuItem;
            if (it->inherits("QQuickItemDelegate"))
                return QAccessible::ListItem;
            return QAccessible::Button;
        }

        QAccessible::State state() const override
        {
            QAccessible::State st = ItemAccessible::state();
            st.focusable = st.focusable && !st.invisible;
            st.checkable = attachedFlag("checkable");
            st.checked = attachedFlag("checked");
            st.selectable = attachedFlag("selectable");
            st.selected = attachedFlag("selected");
            st.pressed = attachedFlag("pressed");
            st.defaultButton = attachedFlag("defaultButton");
            st.focusable = st.focusable || attachedFlag("focusable");
            return st;
        }

        QString text(QAccessible::Text t) const override
        {
            switch (t) {
            case QAccessible::Name: {
                const QString name = attachedText("name");
                return name.isEmpty() ? item()->property("text").toString() : name;
            }
            case QAccessible::Description:
                return attachedText("description");
            default:
                return {};
            }
        }
        void setText(QAccessible::Text, const QString&) override { }

        void* interface_cast(QAccessible::InterfaceType t) override
        {
            if (t == QAccessible::ActionInterface)
                return static_cast<QAccessibleActionInterface*>(this);
            return ItemAccessible::interface_cast(t);
        }

        QStringList actionNames() const override
        {
            QStringList names;
            switch (role()) {
            case QAccessible::CheckBox:
            case QAccessible::RadioButton:
                names << toggleAction() << pressAction();
                break;
            default:
                names << pressAction();
                break;
            }
            if (state().focusable)
                names << setFocusAction();
            return names;
        }
        // The screens answer a press or a toggle on Accessible, as a click.
        void doAction(const QString& name) override
        {
            if (name == setFocusAction()) {
                item()->forceActiveFocus(Qt::OtherFocusReason);
                return;
            }
            QObject* a = attached();
            if (!a || !item()->isEnabled() || SheetTabFence::covers(item()))
                return;
            if (name == pressAction())
                QMetaObject::invokeMethod(a, "pressAction");
            else if (name == toggleAction())
                QMetaObject::invokeMethod(a, "toggleAction");
        }
        QStringList keyBindingsForAction(const QString&) const override { return {}; }

    protected:
        // The words drawn on a button are its name already: read once, not
        // again as a label inside it.
        QList<QQuickItem*> children() const override
        {
            QList<QQuickItem*> items = ItemAccessible::children();
            const QString name = text(QAccessible::Name);
            items.removeIf([&](QQuickItem* child) {
                QAccessibleInterface* node = QAccessible::queryAccessibleInterface(child);
                if (!node || (node->role() != QAccessible::StaticText && node->role() != QAccessible::Heading))
                    return false;
                const QString said = node->text(QAccessible::Name).trimmed();
                return said.isEmpty() || name.contains(said, Qt::CaseInsensitive);
            });
            return items;
        }
    };

    QAccessibleInterface* kitFactory(const QString& className, QObject* object)
    {
        auto* item = qobject_cast<QQuickItem*>(object);
        if (!item)
            return nullptr;
        if (className == QLatin1String("QQuickTextInput") || className == QLatin1String("QQuickTextEdit"))
            return new TextFieldAccessible(item);
        // A button is asked for while it is still being made (a screen
        // reader on the bus hears of each new item at once), before the
        // screen has set anything on Accessible: the answer is kept for the
        // button's life, so it must not depend on what is set yet.
        if (className == QLatin1String("QQuickAbstractButton"))
            return new ButtonAccessible(item);
        return nullptr;
    }

} // namespace

void installKitAccessible() { QAccessible::installFactory(kitFactory); }

// Before any window, so no control is first answered for by Qt Quick alone.
Q_CONSTRUCTOR_FUNCTION(installKitAccessible)

} // namespace kitaccessibility
