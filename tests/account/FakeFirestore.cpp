/*
 * Keeps documents in memory by path and answers single reads and one-write commits in the
 * service's JSON form. handle() picks the endpoint, and commit() applies a write in the order
 * precondition, fields, transforms, then stores the result. Field values stay in their wire form
 * throughout, so the helpers walk nested maps through mapValue and fields. Each commit draws one
 * time and uses it wherever that write needs one.
 */
#include "FakeFirestore.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

QByteArray errorBody(int code, const char* status, const QString& message)
{
    return QJsonDocument(
        QJsonObject { { "error", QJsonObject { { "code", code }, { "status", status }, { "message", message } } } })
        .toJson(QJsonDocument::Compact);
}

// Turns a field path into its names: a backquoted has.dot followed by .x gives [has.dot, x].
// Inside quotes a backslash takes the next character as it is, so the text must not end in one.
QStringList splitFieldPath(const QString& text)
{
    QStringList parts;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted && c == '\\') {
            current += text[++i];
        } else if (c == '`') {
            quoted = !quoted;
        } else if (c == '.' && !quoted) {
            parts.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // Also runs for empty text, so the result has at least one name. getAt and setAt rely on that
    // when they take the first.
    parts.append(current);
    return parts;
}

// Reads and writes a nested field inside a "fields" object.
std::optional<QJsonValue> getAt(const QJsonObject& fields, const QStringList& path)
{
    if (!fields.contains(path.first()))
        return std::nullopt;
    const QJsonValue v = fields.value(path.first());
    if (path.size() == 1)
        return v;
    // A value that is not a map turns into an empty object here, so the next step reports the
    // field as absent.
    return getAt(v.toObject().value("mapValue").toObject().value("fields").toObject(), path.mid(1));
}

// Sets the value, or removes the field when none is given. QJsonObject hands out copies, so each
// level changes its child and inserts it again on the way back up.
void setAt(QJsonObject& fields, const QStringList& path, const std::optional<QJsonValue>& value)
{
    if (path.size() == 1) {
        if (value)
            fields.insert(path.first(), *value);
        else
            fields.remove(path.first());
        return;
    }
    QJsonObject child = fields.value(path.first()).toObject().value("mapValue").toObject().value("fields").toObject();
    // Removing something below an absent parent must not create that parent as an empty map.
    if (!value && !fields.contains(path.first()))
        return;
    setAt(child, path.mid(1), value);
    fields.insert(path.first(), QJsonObject { { "mapValue", QJsonObject { { "fields", child } } } });
}

} // namespace

// m_prefix is the form used in request URLs. Document names inside bodies lack the leading /v1/,
// so they are built separately.
FakeFirestore::FakeFirestore(const QString& project)
    : m_project(project)
    , m_prefix(QStringLiteral("/v1/projects/%1/databases/(default)/documents").arg(project))
{
}

QString FakeFirestore::nextTime()
{
    // Whole seconds of today plus a growing count of microseconds, so every
    // write has its own update time.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Padding to six digits keeps the times in order: a count of 7 gives .000007 and 10 gives
    // .000010, whereas unpadded .10 would come before .7.
    return now.toString("yyyy-MM-ddTHH:mm:ss") + QStringLiteral(".%1Z").arg(++m_tick, 6, 10, QChar('0'));
}

QJsonObject FakeFirestore::documentJson(const QString& path, const Stored& stored) const
{
    QJsonObject doc { { "name", QStringLiteral("projects/%1/databases/(default)/documents/%2").arg(m_project, path) },
        { "createTime", stored.createTime }, { "updateTime", stored.updateTime } };
    // A document without fields has no fields key at all, so clients must read a missing key as
    // empty.
    if (!stored.fields.isEmpty())
        doc.insert("fields", stored.fields);
    return doc;
}

FakeHttpServer::Response FakeFirestore::handle(const FakeHttpServer::Request& request)
{
    // Decoded because documents are stored under the plain name from the commit body; users/a%20b
    // in the URL has to find "users/a b".
    const QString path = request.url.path(QUrl::FullyDecoded);
    if (request.method == "GET" && path.startsWith(m_prefix + "/")) {
        const QString docPath = path.mid(m_prefix.size() + 1);
        if (!m_documents.contains(docPath))
            return FakeHttpServer::json(404, errorBody(404, "NOT_FOUND", "Document not found: " + docPath));
        return FakeHttpServer::json(
            200, QJsonDocument(documentJson(docPath, m_documents.value(docPath))).toJson(QJsonDocument::Compact));
    }
    if (request.method == "POST" && path == m_prefix + ":commit") {
        const QJsonArray writes = QJsonDocument::fromJson(request.body).object().value("writes").toArray();
        if (writes.size() != 1)
            return FakeHttpServer::json(400, errorBody(400, "INVALID_ARGUMENT", "one write expected"));
        return commit(writes.first().toObject());
    }
    return FakeHttpServer::json(404, errorBody(404, "NOT_FOUND", "unknown endpoint"));
}

FakeHttpServer::Response FakeFirestore::commit(const QJsonObject& write)
{
    const QString namePrefix = QStringLiteral("projects/%1/databases/(default)/documents/").arg(m_project);
    const QString time = nextTime();
    const QJsonObject ok { { "writeResults", QJsonArray { QJsonObject { { "updateTime", time } } } },
        { "commitTime", time } };
    // Deleting a document that does not exist succeeds as well.
    if (write.contains("delete")) {
        m_documents.remove(write.value("delete").toString().mid(namePrefix.size()));
        return FakeHttpServer::json(200, QJsonDocument(ok).toJson(QJsonDocument::Compact));
    }
    const QJsonObject update = write.value("update").toObject();
    const QString docPath = update.value("name").toString().mid(namePrefix.size());
    const bool exists = m_documents.contains(docPath);
    // Checked before anything is stored, so a refused update leaves no trace. Without the
    // precondition a missing document is created.
    if (write.value("currentDocument").toObject().value("exists").toBool() && !exists)
        return FakeHttpServer::json(404, errorBody(404, "NOT_FOUND", "No document to update: " + docPath));
    Stored stored = m_documents.value(docPath);
    if (!exists)
        stored.createTime = time;
    stored.updateTime = time;
    const QJsonObject given = update.value("fields").toObject();
    // Without a mask the given fields replace the whole document. With one, each listed path is
    // copied over, and a path that has no given value is removed, which is how a field deletion
    // arrives. Mask prefs.b with {b:20} turns {a:1, b:2} into {a:1, b:20}.
    if (!write.contains("updateMask")) {
        stored.fields = given;
    } else {
        for (const QJsonValue& p : write.value("updateMask").toObject().value("fieldPaths").toArray()) {
            const QStringList fieldPath = splitFieldPath(p.toString());
            setAt(stored.fields, fieldPath, getAt(given, fieldPath));
        }
    }
    // Transforms come after the plain fields, so they act on the values this same write has just
    // set.
    for (const QJsonValue& t : write.value("updateTransforms").toArray()) {
        const QJsonObject transform = t.toObject();
        const QStringList fieldPath = splitFieldPath(transform.value("fieldPath").toString());
        if (transform.value("setToServerValue").toString() == "REQUEST_TIME") {
            setAt(stored.fields, fieldPath, QJsonObject { { "timestampValue", time } });
        } else if (transform.contains("appendMissingElements")) {
            // An absent field, or one that is not a list, counts as an empty list.
            const auto current = getAt(stored.fields, fieldPath);
            QJsonArray values
                = current ? current->toObject().value("arrayValue").toObject().value("values").toArray() : QJsonArray();
            for (const QJsonValue& element :
                transform.value("appendMissingElements").toObject().value("values").toArray()) {
                // Elements are compared as whole JSON values against the growing list, so repeats
                // within the request are dropped too: [S1] with S1 and S2 gives [S1, S2].
                if (!values.contains(element))
                    values.append(element);
            }
            setAt(stored.fields, fieldPath, QJsonObject { { "arrayValue", QJsonObject { { "values", values } } } });
        }
    }
    // stored is a copy, so nothing has changed in the database until this insert.
    m_documents.insert(docPath, stored);
    return FakeHttpServer::json(200, QJsonDocument(ok).toJson(QJsonDocument::Compact));
}
