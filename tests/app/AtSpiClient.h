#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace testsupport {

// What a screen reader does, from outside the program: it reads the
// program's accessibility tree over the accessibility bus (AT-SPI), presses
// controls by their actions, sets text through the editable-text interface
// and reads states, names, text and values back. Nothing here reaches into
// the program's process but the bus.
class AtSpiClient {
public:
    // The protocol's role and state numbers this client reads.
    enum Role : uint {
        CheckBox = 7,
        ComboBox = 11,
        Dialog = 16,
        Frame = 23,
        Label = 29,
        ListItem = 32,
        MenuItem = 35,
        PageTab = 37,
        PasswordText = 40,
        PushButton = 43,
        RadioButton = 44,
        Slider = 51,
        Text = 61,
        Heading = 83,
    };
    enum State : uint {
        Checked = 4,
        Editable = 7,
        Enabled = 8,
        Focused = 12,
        Selected = 23,
        Sensitive = 24,
        Showing = 25,
        Visible = 30,
        Checkable = 41,
    };

    struct Node {
        QString service;
        QString path;
        bool operator==(const Node&) const = default;
    };
    // One node as a walk of the tree found it.
    struct Seen {
        Node node;
        uint role = 0;
        QString name;
        quint64 states = 0;
        int depth = 0;
        bool has(State state) const { return states & (quint64(1) << state); }
    };

    // The accessibility bus's address, from the session bus (which starts
    // the bus launcher on the first question); empty with `error` set when
    // there is none.
    static QString busAddress(QString* error);

    explicit AtSpiClient(const QString& address);
    ~AtSpiClient();
    AtSpiClient(const AtSpiClient&) = delete;
    AtSpiClient& operator=(const AtSpiClient&) = delete;

    bool connected() const;

    // The application node of the process `pid`, once it is on the bus.
    std::optional<Node> applicationOf(qint64 pid);

    // The shown nodes below `root`, in the order a screen reader reads
    // them; a hidden node's subtree is left out, as a reader leaves it.
    QList<Seen> shownTree(const Node& root);
    // One node a line, for a failure message.
    static QString describe(const QList<Seen>& tree);

    QString name(const Node& node);
    QString description(const Node& node);
    quint64 states(const Node& node);
    QStringList interfaces(const Node& node);
    QStringList actionNames(const Node& node);
    // Runs the named action; without that name, the first one, which is
    // the control's default. False when the program refused or has none.
    bool doAction(const Node& node, const QString& preferred = {});
    bool setTextContents(const Node& node, const QString& text);
    QString text(const Node& node);
    // A value of the Value interface: "CurrentValue", "MinimumValue", ...
    std::optional<double> value(const Node& node, const QString& which);

private:
    QDBusMessage call(const Node& node, const QString& interface, const QString& method, const QVariantList& args = {});
    QVariant property(const Node& node, const QString& interface, const QString& name);

    QString m_connectionName;
    QDBusConnection m_bus;
};

} // namespace testsupport
