/*
 * Stores documents in one SQLite table, with the fields as JSON text and both times as RFC 3339
 * text, keyed by path. commitNow reads the old row, lets DocumentWrite::applyTo work out the new
 * fields and writes them back inside one transaction, then polls the listeners. storeSnapshot
 * writes a finished snapshot with its own times instead. If opening fails, m_open stays false and
 * reads and writes return the saved error.
 */
#include "LocalDocumentStore.h"

#include "account/cloud/DocumentPath.h"
#include "account/cloud/DocumentValueCodec.h"
#include "platform/Clock.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

Q_LOGGING_CATEGORY(lcLocalStore, "com.quorvanel.LocalCloud")

namespace cloud {

namespace {

    struct StoredRow {
        bool found = false;
        QString fields;
        QString createTime;
        QString updateTime;
    };

    // Holds a write transaction for one scope: leaving without a successful commit rolls it back,
    // so early returns need no cleanup. The QSqlDatabase must outlive it, as only a reference is
    // kept.
    class Transaction {
    public:
        explicit Transaction(QSqlDatabase& db)
            : m_db(db)
        {
            QSqlQuery q(m_db);
            // IMMEDIATE takes the write lock at once, so no other connection can change the row
            // between the read and the write in commitNow.
            m_active = q.exec(QStringLiteral("BEGIN IMMEDIATE"));
        }
        ~Transaction()
        {
            if (m_active) {
                QSqlQuery q(m_db);
                q.exec(QStringLiteral("ROLLBACK"));
            }
        }
        bool active() const { return m_active; }
        bool commit()
        {
            QSqlQuery q(m_db);
            const bool ok = q.exec(QStringLiteral("COMMIT"));
            // After a failed COMMIT the transaction still counts as active, so the destructor
            // rolls it back.
            m_active = !ok;
            return ok;
        }

    private:
        QSqlDatabase& m_db;
        bool m_active = false;
    };

} // namespace

LocalDocumentStore::LocalDocumentStore(const QString& databasePath, QObject* parent)
    : DocumentStore(parent)
{
    // Qt replaces a connection when its name is added again, so each store needs its own:
    // qv_local_documents_0, then _1 and so on.
    static std::atomic<int> counter { 0 };
    m_connection = QStringLiteral("qv_local_documents_%1").arg(counter++);
    // SQLite creates the database file but not its folder.
    QDir().mkpath(QFileInfo(databasePath).absolutePath());
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(databasePath);
    // A locked database is retried for up to 5000 ms before a statement fails.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        m_error = db.lastError().text();
        qCWarning(lcLocalStore) << "Cannot open the local document database:" << m_error;
        return;
    }
    QFile::setPermissions(databasePath, QFile::ReadOwner | QFile::WriteOwner);
    QSqlQuery q(db);
    q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS documents (path TEXT PRIMARY KEY, fields TEXT NOT NULL, "
                               "create_time TEXT NOT NULL, update_time TEXT NOT NULL)"))) {
        m_error = q.lastError().text();
        qCWarning(lcLocalStore) << "Cannot prepare the local document database:" << m_error;
        return;
    }
    m_open = true;
}

LocalDocumentStore::~LocalDocumentStore()
{
    {
        // The inner block ends the life of db before removeDatabase, which expects no handle to
        // the connection to be left. The false avoids reopening a closed database.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

QString LocalDocumentStore::defaultDatabasePath()
{
    return platform::Paths::supportDirectory() + QStringLiteral("/local-documents.sqlite");
}

CloudError LocalDocumentStore::storageError(const QString& what) const
{
    return CloudError::database(CloudError::Unavailable, QStringLiteral("Local document database: %1").arg(what));
}

namespace {

    // A missing row is not a failure: ok is then true and found stays false. Only a failed query
    // sets ok to false.
    StoredRow readRow(QSqlDatabase& db, const QString& path, bool* ok)
    {
        StoredRow row;
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT fields, create_time, update_time FROM documents WHERE path = ?"));
        q.addBindValue(path);
        *ok = q.exec();
        if (*ok && q.next()) {
            row.found = true;
            row.fields = q.value(0).toString();
            row.createTime = q.value(1).toString();
            row.updateTime = q.value(2).toString();
        }
        return row;
    }

    // Tells three cases apart: no row gives a missing snapshot, a readable row an existing one,
    // and a row with bad JSON, fields or times gives nothing.
    std::optional<DocumentSnapshot> snapshotOf(const QString& path, const StoredRow& row)
    {
        if (!row.found)
            return DocumentSnapshot::missing(path);
        QJsonParseError error;
        const QJsonDocument json = QJsonDocument::fromJson(row.fields.toUtf8(), &error);
        auto fields = json.isObject() ? DocumentValueCodec::decodeFields(json.object()) : std::nullopt;
        auto created = Timestamp::fromRfc3339(row.createTime);
        auto updated = Timestamp::fromRfc3339(row.updateTime);
        if (!fields || !created || !updated)
            return std::nullopt;
        return DocumentSnapshot::existing(path, *fields, *created, *updated);
    }

} // namespace

// Reports a failed query as Unavailable but an unreadable row as DataLoss; a missing document is a
// normal result.
CloudResult<DocumentSnapshot> LocalDocumentStore::readNow(const QString& path)
{
    if (auto segments = DocumentPath::documentSegments(path); !segments)
        return segments.error();
    if (!m_open)
        return storageError(m_error);
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    bool ok = false;
    const StoredRow row = readRow(db, path, &ok);
    if (!ok)
        return storageError(QStringLiteral("read failed"));
    auto snapshot = snapshotOf(path, row);
    if (!snapshot)
        return CloudError::database(
            CloudError::DataLoss, QStringLiteral("The stored document %1 cannot be read.").arg(path));
    return *snapshot;
}

CloudResult<void> LocalDocumentStore::commitNow(const DocumentWrite& write)
{
    // The path is not checked here, because set, update and remove did so when they built the
    // write.
    if (!m_open)
        return storageError(m_error);
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    Transaction transaction(db);
    if (!transaction.active())
        return storageError(QStringLiteral("the database is busy"));
    bool ok = false;
    const StoredRow row = readRow(db, write.path(), &ok);
    if (!ok)
        return storageError(QStringLiteral("read failed"));
    // Empty here means an unreadable row, not a missing document.
    const auto before = snapshotOf(write.path(), row);
    // A document we cannot read is only ever replaced or deleted as a whole;
    // merging into it could silently drop what is left of it.
    if (!before && !write.isDelete() && write.mask())
        return CloudError::database(
            CloudError::DataLoss, QStringLiteral("The stored document %1 cannot be read.").arg(write.path()));
    // Stays empty for a missing document and also for an unreadable one that is being replaced.
    std::optional<QVariantMap> current;
    if (before && before->exists())
        current = before->data();

    // If the clock reads 10 s and the stored update time is 10 s plus 5000 ns, the write gets 10 s
    // plus 6000 ns.
    Timestamp now = Timestamp::fromDateTime(platform::Clock::now());
    // Each write of a document gets a later update time than the one before,
    // even when the clock stands still, so listeners see every change.
    if (before && before->exists() && now <= before->updateTime())
        now = Timestamp(before->updateTime().seconds(), before->updateTime().nanoseconds() + 1000);
    auto after = write.applyTo(current, now);
    // An error from applyTo, such as an update of a missing document, leaves here and rolls back.
    if (!after)
        return after.error();

    QSqlQuery q(db);
    if (!after.value()) {
        q.prepare(QStringLiteral("DELETE FROM documents WHERE path = ?"));
        q.addBindValue(write.path());
    } else {
        auto encoded = DocumentValueCodec::encodeFields(*after.value());
        if (!encoded)
            return encoded.error();
        // INSERT OR REPLACE swaps the whole row, so the old creation time must be carried over. A
        // new document, or one replacing an unreadable row, starts with now.
        const QString created = current ? before->createTime().toRfc3339() : now.toRfc3339();
        q.prepare(QStringLiteral("INSERT OR REPLACE INTO documents (path, fields, create_time, update_time) "
                                 "VALUES (?, ?, ?, ?)"));
        q.addBindValue(write.path());
        q.addBindValue(QString::fromUtf8(QJsonDocument(encoded.value()).toJson(QJsonDocument::Compact)));
        q.addBindValue(created);
        q.addBindValue(now.toRfc3339());
    }
    // COMMIT is tried only after the statement worked; otherwise the destructor undoes everything.
    if (!q.exec() || !transaction.commit())
        return storageError(QStringLiteral("write failed"));
    // Comes after the commit, so listeners are not polled for a write that failed.
    pollListenersOf(write.path());
    return {};
}

// Takes over a snapshot as it is: nothing is merged, the times are not advanced and no listeners
// are polled. A missing snapshot deletes the row. A single statement is atomic by itself in
// SQLite, so no Transaction is needed.
CloudResult<void> LocalDocumentStore::storeSnapshot(const DocumentSnapshot& snapshot)
{
    if (auto segments = DocumentPath::documentSegments(snapshot.path()); !segments)
        return segments.error();
    if (!m_open)
        return storageError(m_error);
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    if (!snapshot.exists()) {
        q.prepare(QStringLiteral("DELETE FROM documents WHERE path = ?"));
        q.addBindValue(snapshot.path());
    } else {
        auto encoded = DocumentValueCodec::encodeFields(snapshot.data());
        if (!encoded)
            return encoded.error();
        q.prepare(QStringLiteral("INSERT OR REPLACE INTO documents (path, fields, create_time, update_time) "
                                 "VALUES (?, ?, ?, ?)"));
        q.addBindValue(snapshot.path());
        q.addBindValue(QString::fromUtf8(QJsonDocument(encoded.value()).toJson(QJsonDocument::Compact)));
        q.addBindValue(snapshot.createTime().toRfc3339());
        q.addBindValue(snapshot.updateTime().toRfc3339());
    }
    if (!q.exec())
        return storageError(QStringLiteral("write failed"));
    return {};
}

// The source is ignored, as there is only the local table to read. Nothing is awaited, so the read
// runs on the calling thread without suspending.
QCoro::Task<CloudResult<DocumentSnapshot>> LocalDocumentStore::getDocument(QString path, Source)
{
    co_return readNow(path);
}

QCoro::Task<CloudResult<void>> LocalDocumentStore::commit(DocumentWrite write) { co_return commitNow(write); }

} // namespace cloud
