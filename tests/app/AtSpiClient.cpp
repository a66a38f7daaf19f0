/*
 * Talks to another program's accessibility tree over D-Bus. The caller asks the session bus for
 * the accessibility bus's address, opens a client on it, finds the application node by process id
 * and then walks the tree or works on single nodes. Single questions block, while the tree walk
 * sends its calls in batches; both build their messages and unpack their replies with the same
 * helpers. A failed call is not reported as such: it turns into an empty list, a zero, an empty
 * string or false.
 */
#include "AtSpiClient.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDBusVariant>
#include <QUuid>

#include <functional>

namespace testsupport {

namespace {
    const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
    const QString kAction = QStringLiteral("org.a11y.atspi.Action");
    const QString kText = QStringLiteral("org.a11y.atspi.Text");
    const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
    const QString kApplicationPath = QStringLiteral("/org/a11y/atspi/accessible/root");
    // Far more than the program's tree is deep: only a tree that loops on
    // itself gets there.
    constexpr int kDeepest = 64;
    // The limit holds for each call on its own. A method that makes several blocking calls in turn
    // can wait this long for each of them.
    constexpr int kCallTimeoutMs = 20000;

    // Error replies, timeouts and replies without arguments all fail here, so the helpers below
    // can take the first argument without checking again.
    bool answered(const QDBusMessage& reply)
    {
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
    }

    QList<AtSpiClient::Node> nodesIn(const QDBusMessage& reply)
    {
        QList<AtSpiClient::Node> nodes;
        if (!answered(reply))
            return nodes;
        // It must be const: QDBusArgument picks its reading overloads of beginArray and
        // beginStructure on a const object, and the others are for writing.
        const auto list = reply.arguments().constFirst().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString service;
            QDBusObjectPath path;
            list.beginStructure();
            // Each child names its own service next to its path, so later calls go to whichever
            // connection owns that child.
            list >> service >> path;
            list.endStructure();
            nodes.append({ service, path.path() });
        }
        list.endArray();
        return nodes;
    }

    // The state set is two 32-bit words, the low one first.
    quint64 statesIn(const QDBusMessage& reply)
    {
        if (!answered(reply))
            return 0;
        // Stopping at two words keeps the shift below 64. Visible (30) lies in the low word;
        // Checkable (41) is bit 9 of the high one.
        const auto words = qdbus_cast<QList<uint>>(reply.arguments().constFirst());
        quint64 states = 0;
        for (qsizetype i = 0; i < qMin<qsizetype>(words.size(), 2); ++i)
            states |= quint64(words.at(i)) << (32 * i);
        return states;
    }

    QVariant valueIn(const QDBusMessage& reply)
    {
        if (!answered(reply))
            return {};
        const QVariant first = reply.arguments().constFirst();
        // Properties.Get wraps its value in a D-Bus variant, while ordinary methods return it
        // bare. Unwrapping here lets callers treat both alike.
        return first.metaType() == QMetaType::fromType<QDBusVariant>() ? first.value<QDBusVariant>().variant() : first;
    }

    QDBusMessage methodCall(
        const AtSpiClient::Node& node, const QString& interface, const QString& method, const QVariantList& args)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(node.service, node.path, interface, method);
        message.setArguments(args);
        return message;
    }
} // namespace

// `error` must point to a string, since the failure paths write through it.
QString AtSpiClient::busAddress(QString* error)
{
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected()) {
        *error = QStringLiteral("no session bus");
        return {};
    }
    const QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
        QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusReply<QString> reply = session.call(ask, QDBus::Block, kCallTimeoutMs);
    if (!reply.isValid() || reply.value().isEmpty()) {
        *error = reply.error().message();
        return {};
    }
    return reply.value();
}

// The random name gives each client a connection of its own. connectToBus hands back an existing
// connection when the name is taken, and then one client's destructor would disconnect the other.
// The name must be initialised before the bus, which uses it.
AtSpiClient::AtSpiClient(const QString& address)
    : m_connectionName(QStringLiteral("atspi-client-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    , m_bus(QDBusConnection::connectToBus(address, m_connectionName))
{
}

AtSpiClient::~AtSpiClient() { QDBusConnection::disconnectFromBus(m_connectionName); }

bool AtSpiClient::connected() const { return m_bus.isConnected(); }

std::optional<AtSpiClient::Node> AtSpiClient::applicationOf(qint64 pid)
{
    QDBusConnectionInterface* bus = m_bus.interface();
    if (!bus)
        return std::nullopt;
    const QDBusReply<QStringList> names = bus->registeredServiceNames();
    // A failed listing yields an empty list, so the loop is skipped and the caller can simply try
    // again later.
    for (const QString& name : names.value()) {
        // Names with a leading colon are the unique ones, one per connection. Well-known names are
        // only aliases for those.
        if (!name.startsWith(QLatin1Char(':')))
            continue;
        const QDBusReply<uint> owner = bus->servicePid(name);
        if (owner.isValid() && owner.value() == pid)
            return Node { name, kApplicationPath };
    }
    return std::nullopt;
}

// Level by level, every question of a level sent before the first answer
// is read: the program answers a whole level in one turn of its event loop,
// where one question at a time would cost a round trip per node.
QList<AtSpiClient::Seen> AtSpiClient::shownTree(const Node& root)
{
    struct Entry {
        Seen seen;
        QList<qsizetype> children;
    };
    // Entries refer to each other by index because the list grows during the walk, which would
    // invalidate pointers. The root gets depth -1 so that its children start at 0.
    QList<Entry> entries { Entry { Seen { root, 0, {}, 0, -1 }, {} } };
    QList<qsizetype> level { 0 };
    for (int depth = 0; !level.isEmpty() && depth < kDeepest; ++depth) {
        QList<QDBusPendingCall> asked;
        for (qsizetype at : level)
            asked << m_bus.asyncCall(
                methodCall(entries.at(at).seen.node, kAccessible, QStringLiteral("GetChildren"), {}), kCallTimeoutMs);
        QList<qsizetype> found;
        for (qsizetype i = 0; i < asked.size(); ++i) {
            // Replies are read in the order sent, and reply() gives a valid message only once the
            // call has finished.
            asked[i].waitForFinished();
            for (const Node& child : nodesIn(asked.at(i).reply())) {
                found << entries.size();
                entries[level.at(i)].children << entries.size();
                entries << Entry { Seen { child, 0, {}, 0, depth }, {} };
            }
        }
        // Three lists in step with `found`: position i in each belongs to the same child.
        QList<QDBusPendingCall> roles;
        QList<QDBusPendingCall> states;
        QList<QDBusPendingCall> names;
        for (qsizetype at : found) {
            const Node& node = entries.at(at).seen.node;
            roles << m_bus.asyncCall(methodCall(node, kAccessible, QStringLiteral("GetRole"), {}), kCallTimeoutMs);
            states << m_bus.asyncCall(methodCall(node, kAccessible, QStringLiteral("GetState"), {}), kCallTimeoutMs);
            names << m_bus.asyncCall(
                methodCall(node, kProperties, QStringLiteral("Get"), { kAccessible, QStringLiteral("Name") }),
                kCallTimeoutMs);
        }
        level.clear();
        for (qsizetype i = 0; i < found.size(); ++i) {
            roles[i].waitForFinished();
            states[i].waitForFinished();
            names[i].waitForFinished();
            Seen& seen = entries[found.at(i)].seen;
            seen.role = valueIn(roles.at(i).reply()).toUInt();
            // If the state call fails this is 0, so the node counts as hidden and its children are
            // never asked for.
            seen.states = statesIn(states.at(i).reply());
            seen.name = valueIn(names.at(i).reply()).toString();
            // Only visible nodes go on to the next level, which saves the calls for a hidden
            // subtree.
            if (seen.has(Visible))
                level << found.at(i);
        }
    }
    QList<Seen> shown;
    // The walk collected nodes level by level, but the result has to be in reading order, each
    // parent directly before its subtree. A std::function is used so that the lambda can call
    // itself.
    std::function<void(qsizetype)> visit = [&](qsizetype at) {
        for (qsizetype child : entries.at(at).children) {
            // Hidden nodes are still listed among their parent's children, so they have to be
            // skipped here as well.
            if (!entries.at(child).seen.has(Visible))
                continue;
            shown << entries.at(child).seen;
            visit(child);
        }
    };
    visit(0);
    return shown;
}

QString AtSpiClient::describe(const QList<Seen>& tree)
{
    QString out;
    for (const Seen& seen : tree) {
        // Two spaces per level, then the role number and the name: an unchecked, disabled push
        // button "OK" at depth 1 gives "  43 OK [disabled]".
        out += QString(seen.depth * 2, QLatin1Char(' ')) + QString::number(seen.role) + QLatin1Char(' ') + seen.name;
        if (seen.has(Checked))
            out += QStringLiteral(" [checked]");
        if (!seen.has(Enabled))
            out += QStringLiteral(" [disabled]");
        out += QLatin1Char('\n');
    }
    return out;
}

QDBusMessage AtSpiClient::call(
    const Node& node, const QString& interface, const QString& method, const QVariantList& args)
{
    return m_bus.call(methodCall(node, interface, method, args), QDBus::Block, kCallTimeoutMs);
}

QVariant AtSpiClient::property(const Node& node, const QString& interface, const QString& name)
{
    return valueIn(call(node, kProperties, QStringLiteral("Get"), { interface, name }));
}

QString AtSpiClient::name(const Node& node) { return property(node, kAccessible, QStringLiteral("Name")).toString(); }

QString AtSpiClient::description(const Node& node)
{
    return property(node, kAccessible, QStringLiteral("Description")).toString();
}

quint64 AtSpiClient::states(const Node& node) { return statesIn(call(node, kAccessible, QStringLiteral("GetState"))); }

QStringList AtSpiClient::interfaces(const Node& node)
{
    return valueIn(call(node, kAccessible, QStringLiteral("GetInterfaces"))).toStringList();
}

QStringList AtSpiClient::actionNames(const Node& node)
{
    QStringList names;
    // If the node has no actions or the call fails, this is 0 and the list stays empty.
    const int count = property(node, kAction, QStringLiteral("NActions")).toInt();
    for (int i = 0; i < count; ++i)
        names << valueIn(call(node, kAction, QStringLiteral("GetName"), { i })).toString();
    return names;
}

bool AtSpiClient::doAction(const Node& node, const QString& preferred)
{
    const QStringList names = actionNames(node);
    if (names.isEmpty())
        return false;
    // indexOf gives -1 for a name that isn't there, and qMax turns that into 0, the first action.
    // The empty list was ruled out above, so index 0 exists.
    const int index = qMax(0, int(names.indexOf(preferred)));
    return valueIn(call(node, kAction, QStringLiteral("DoAction"), { index })).toBool();
}

bool AtSpiClient::setTextContents(const Node& node, const QString& text)
{
    return valueIn(
        call(node, QStringLiteral("org.a11y.atspi.EditableText"), QStringLiteral("SetTextContents"), { text }))
        .toBool();
}

QString AtSpiClient::text(const Node& node)
{
    // The length is asked for first because GetText takes a start and an end offset. These are two
    // separate calls, so text that grows in between is cut at the old length.
    const int count = property(node, kText, QStringLiteral("CharacterCount")).toInt();
    return valueIn(call(node, kText, QStringLiteral("GetText"), { 0, count })).toString();
}

std::optional<double> AtSpiClient::value(const Node& node, const QString& which)
{
    const QVariant value = property(node, QStringLiteral("org.a11y.atspi.Value"), which);
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}

} // namespace testsupport
