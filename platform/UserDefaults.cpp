/*
 * Keeps typed settings in one SQLite table that several processes share, and holds on to them when
 * a write is refused or the file is damaged. Setters encode a value as bytes and pass it to
 * writeRaw, which queues it in m_pending and tries to write the whole queue; getters go through
 * readRaw, which looks in the queue before the table. A refused queue stays in memory and a timer
 * retries it. Opening first checks the file, moves a damaged one aside and restores the last good
 * copy. Methods whose names end in Locked expect the caller to hold m_mutex.
 */
#include "UserDefaults.h"

#include "Clock.h"
#include "Paths.h"
#include "ProcessInfo.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcDefaults, "com.quorvanel.UserDefaults")

namespace platform {
namespace {

    // Year 1 to year 9999: every QDateTime operation and timer stays in range.
    constexpr double kMinUnixSeconds = -62135596800.0;
    constexpr double kMaxUnixSeconds = 253402300799.0;

    // Seventeen significant digits are enough for a finite double to read back as exactly the same
    // value; 0.1, for example, is stored as 0.10000000000000001.
    QByteArray numberText(double v) { return QByteArray::number(v, 'g', 17); }

    // Text such as "inf" or "nan" parses without error, so callers that need a finite number check
    // for it themselves, as clampedDate and integerForKey do.
    std::optional<double> parseDouble(const QByteArray& b)
    {
        bool ok = false;
        const double v = b.toDouble(&ok);
        if (!ok)
            return std::nullopt;
        return v;
    }

    // The store holds the user's rules; nobody else on the computer may read them.
    void restrictModes(const QString& dir, const QByteArray& database)
    {
        ::chmod(QFile::encodeName(dir).constData(), 0700);
        // The write-ahead log and its shared-memory index sit beside the database, and the log
        // holds the same settings, so they get the same modes.
        for (const char* suffix : { "", "-wal", "-shm" }) {
            const QByteArray file = database + suffix;
            if (QFileInfo::exists(QFile::decodeName(file)))
                ::chmod(file.constData(), 0600);
        }
    }

    // SQLite puts the primary code in the low byte and details above it: SQLITE_BUSY_SNAPSHOT is
    // 517, and 517 & 0xff is 5, SQLITE_BUSY. Without the mask the extended codes would be missed.
    bool isBusy(int code) { return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED; }

    // A store another process is writing is busy, and one on a read-only or
    // failing disk is out of reach, not damaged: only a definite answer may
    // move the user's settings aside.
    bool isDamage(int code) { return (code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB; }

    // What SQLite's own check finds wrong with the open database `db`;
    // nothing when it is sound or could not be checked for now.
    std::optional<QString> integrityProblem(sqlite3* db)
    {
        sqlite3_stmt* st = nullptr;
        const int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr);
        // A failed prepare is carried on as the step result, so both kinds of failure are sorted
        // by the same branches below.
        const int step = rc == SQLITE_OK ? sqlite3_step(st) : rc;
        std::optional<QString> problem;
        // A sound database answers with the single row "ok"; otherwise the rows describe problems,
        // and the first one is enough for the report.
        if (step == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            if (!text || qstrcmp(text, "ok") != 0)
                problem = QStringLiteral("integrity check: %1").arg(QString::fromUtf8(text ? text : "no answer"));
        } else if (isDamage(step) || isDamage(sqlite3_extended_errcode(db))) {
            problem = QString::fromUtf8(sqlite3_errmsg(db));
        } else {
            qCWarning(lcDefaults) << "Settings store not checked this time:" << sqlite3_errmsg(db);
        }
        sqlite3_finalize(st);
        return problem;
    }

    // Why the database file at `path` cannot serve as the store, or nothing
    // when it can (or does not exist yet).
    std::optional<QString> damage(const QByteArray& path)
    {
        struct stat info { };
        // A file that cannot be examined, most often because it does not exist, is not called
        // damaged here. openLocked decides whether a missing store was lost or is simply new.
        if (::stat(path.constData(), &info) != 0)
            return std::nullopt;
        // SQLite takes an empty file for a new empty database; ours is never
        // empty once created, so an empty one is a store that lost its contents.
        struct stat wal { };
        // An empty main file beside a log with data is not judged by its size, since the settings
        // may still be in the log; SQLite's own check decides then.
        const bool walHasData = ::stat((path + "-wal").constData(), &wal) == 0 && wal.st_size > 0;
        if (info.st_size == 0 && !walHasData)
            return QStringLiteral("the file is empty");
        sqlite3* db = nullptr;
        // Opened without SQLITE_OPEN_CREATE, so that checking a path cannot leave a new database
        // there.
        const int rc = sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
        std::optional<QString> problem;
        if (rc == SQLITE_OK) {
            sqlite3_busy_timeout(db, 5000);
            problem = integrityProblem(db);
        } else if (isDamage(rc)) {
            problem = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        }
        // SQLite may hand out a connection even when opening failed, so it is closed on every
        // path; closing a null one does nothing.
        sqlite3_close_v2(db);
        return problem;
    }

    bool execute(sqlite3* db, const char* sql)
    {
        char* error = nullptr;
        const bool done = sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK;
        if (!done)
            qCWarning(lcDefaults) << "Settings store:" << (error ? error : sqlite3_errmsg(db)) << "in" << sql;
        sqlite3_free(error);
        return done;
    }

    // The first column of the first row `sql` yields; none without a row.
    std::optional<double> singleNumber(sqlite3* db, const char* sql)
    {
        sqlite3_stmt* st = nullptr;
        std::optional<double> value;
        // A statement that cannot be prepared, such as one naming a table the database lacks,
        // gives no value, just like a query without rows.
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            value = sqlite3_column_double(st, 0);
        sqlite3_finalize(st);
        return value;
    }

    // Copies every page of `from` into the new file `to`, made private to
    // the user before anything is written to it; `finish` then works on the
    // copy. False, leaving no file behind, when any step failed.
    bool copyDatabase(sqlite3* from, const QByteArray& to, const std::function<bool(sqlite3*)>& finish)
    {
        // Never over an existing file: that may be the only copy of something.
        const int fd = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            qCWarning(lcDefaults) << "Cannot create" << to << qt_error_string(errno);
            return false;
        }
        ::close(fd);
        sqlite3* copy = nullptr;
        // The file created above is still empty, and SQLite takes an empty file for a new
        // database, so the private mode is in place before the first page arrives.
        bool done = sqlite3_open_v2(to.constData(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr)
            == SQLITE_OK;
        if (done) {
            sqlite3_backup* backup = sqlite3_backup_init(copy, "main", from, "main");
            // A count of -1 asks for all remaining pages in one step. Without a backup object rc
            // becomes SQLITE_ERROR, which is not busy, so the retry loop below does not touch the
            // null pointer.
            int rc = backup ? sqlite3_backup_step(backup, -1) : SQLITE_ERROR;
            // The other process may hold the store for a moment.
            for (int attempt = 0; isBusy(rc) && attempt < 50; ++attempt) {
                // Up to 50 waits of 100 ms, so about 5 seconds before a store that stays locked
                // makes the copy fail.
                sqlite3_sleep(100);
                rc = sqlite3_backup_step(backup, -1);
            }
            if (backup)
                sqlite3_backup_finish(backup);
            // `finish` runs after the backup object is released, because the destination
            // connection must not be used while a backup is writing to it. It is skipped unless
            // all pages arrived.
            done = rc == SQLITE_DONE && finish(copy);
            if (!done)
                qCWarning(lcDefaults) << "Cannot copy the settings store to" << to << sqlite3_errstr(rc)
                                      << sqlite3_errmsg(copy);
        }
        // The close is written first in the expression so that it runs even when an earlier step
        // failed; a failed close makes the copy count as failed too.
        done = sqlite3_close_v2(copy) == SQLITE_OK && done;
        if (!done)
            ::unlink(to.constData());
        return done;
    }

    // The date is absent when the copy carries no record of when it was taken. `values` is the
    // number of settings brought back, for the message to the user.
    struct Restored {
        std::optional<QDateTime> copyDate;
        int values = 0;
    };

    // Brings the last good copy back as the store at `path` (where nothing
    // is now); none when there is no sound copy or it could not be copied.
    std::optional<Restored> restoreLastGoodCopy(const QByteArray& path, const QByteArray& copyPath)
    {
        if (!QFileInfo::exists(QFile::decodeName(copyPath)))
            return std::nullopt;
        // The copy goes through the same check as the store itself, so one damaged file is not
        // replaced by another.
        if (const auto problem = damage(copyPath)) {
            qCCritical(lcDefaults).noquote()
                << "The last good copy of the settings store is damaged too (" + *problem + ")";
            return std::nullopt;
        }
        sqlite3* source = nullptr;
        if (sqlite3_open_v2(copyPath.constData(), &source, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr)
            != SQLITE_OK) {
            sqlite3_close_v2(source);
            return std::nullopt;
        }
        Restored restored;
        if (const auto taken = singleNumber(source, "SELECT taken FROM last_good_copy"))
            restored.copyDate = UserDefaults::clampedDate(*taken);
        // Runs on the new store, not on the copy. The marker table has to go:
        // keepLastGoodCopyLocked creates it with a plain CREATE TABLE in each copy, and that would
        // fail if the store had brought the table along.
        const bool done = copyDatabase(source, path, [&](sqlite3* store) {
            restored.values = int(singleNumber(store, "SELECT count(*) FROM defaults").value_or(0));
            return execute(store, "DROP TABLE IF EXISTS last_good_copy");
        });
        sqlite3_close_v2(source);
        return done ? std::optional(restored) : std::nullopt;
    }

    void notifyUser(const QString& title, const QString& body)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
            QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("org.freedesktop.Notifications"),
            QStringLiteral("Notify"));
        // The 0 means that no earlier notification is replaced, and -1 leaves the display time to
        // the notification server.
        message << QStringLiteral("Quorvanel") << uint(0) << QStringLiteral("dialog-warning") << title << body
                << QStringList() << QVariantMap() << int(-1);
        // NoBlock sends the message without waiting for an answer, so a missing or slow
        // notification service does not hold up the caller, which may have m_mutex locked.
        QDBusConnection::sessionBus().call(message, QDBus::NoBlock);
    }

    // The words the user reads after "Your changes are not saved yet:".
    QString writeFailureCause(sqlite3* db, int code)
    {
        // The returned text also serves as the key in m_toldCauses: two failures with the same
        // wording count as one cause and are announced once.
        switch (code & 0xff) {
        case SQLITE_FULL:
            return QStringLiteral("the disk is full");
        case SQLITE_READONLY:
            return QStringLiteral("the settings folder cannot be written");
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return QStringLiteral("the settings are held by Quorvanel's other process");
        case SQLITE_IOERR:
            return QStringLiteral("the disk reports an error (%1)").arg(QString::fromUtf8(sqlite3_errmsg(db)));
        default:
            return QString::fromUtf8(sqlite3_errmsg(db));
        }
    }

    // One statement for one change; the error code, SQLITE_DONE when done.
    int writeChange(sqlite3* db, const QString& key, UserDefaults::Type type, const QByteArray& blob)
    {
        sqlite3_stmt* st = nullptr;
        // Type::None stands for a removal, which lets deletions wait in the same queue as new
        // values and keep their place among them.
        const bool removal = type == UserDefaults::Type::None;
        int rc = sqlite3_prepare_v2(db,
            removal ? "DELETE FROM defaults WHERE key = ?1"
                    : "INSERT INTO defaults (key, type, value) VALUES (?1, ?2, ?3) "
                      "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value",
            -1, &st, nullptr);
        // Nothing needs to be finalized here, since a failed prepare leaves the statement null.
        if (rc != SQLITE_OK)
            return sqlite3_extended_errcode(db);
        const QByteArray k = key.toUtf8();
        sqlite3_bind_text(st, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
        if (!removal) {
            sqlite3_bind_int(st, 2, int(type));
            sqlite3_bind_blob(st, 3, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
        }
        rc = sqlite3_step(st);
        // The extended code is fetched before the statement is finalized, while the connection
        // still describes this failure.
        if (rc != SQLITE_DONE)
            rc = sqlite3_extended_errcode(db);
        sqlite3_finalize(st);
        return rc;
    }

} // namespace

UserDefaults& UserDefaults::standard()
{
    // Created on first use and not deleted, so code that runs late in the program's exit can still
    // read settings through it.
    static UserDefaults* instance = new UserDefaults();
    return *instance;
}

UserDefaults::UserDefaults()
{
    // The timer gets its interval here but is not started; writePendingLocked starts it when a
    // write fails.
    m_retryWrites.setInterval(kRetryWritesMsecs);
    connect(&m_retryWrites, &QTimer::timeout, this, &UserDefaults::retryPendingWrites);
    std::lock_guard lock(m_mutex);
    openLocked();
}

UserDefaults::~UserDefaults()
{
    std::lock_guard lock(m_mutex);
    closeLocked();
}

void UserDefaults::reopen()
{
    // One lock spans both steps, so no other thread finds the store closed in between. Opening
    // again repeats the damage check and gives changeStamp a new connection number.
    std::lock_guard lock(m_mutex);
    closeLocked();
    openLocked();
}

bool UserDefaults::isOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_db != nullptr;
}

QString UserDefaults::errorString() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

void UserDefaults::closeLocked()
{
    // A last attempt to save what is waiting. Whatever still fails is dropped by the clear below,
    // so a later open starts with an empty queue.
    if (!m_pending.isEmpty() && !writePendingLocked())
        qCWarning(lcDefaults) << "Settings store closed with" << m_pending.size() << "changes still unsaved";
    m_pending.clear();
    if (m_select) {
        // The prepared statement goes before its connection: sqlite3_close_v2 would otherwise keep
        // the connection alive until the statement is finalized.
        sqlite3_finalize(m_select);
        m_select = nullptr;
    }
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void UserDefaults::openLocked()
{
    // Counted even when the open fails, so that changeStamp differs from before and readers that
    // compare stamps look again.
    ++m_connectionNumber;
    // These describe one open only. m_keptAside is emptied because the copies it names may not
    // exist in the store opened next.
    m_damagedStore.clear();
    m_restoredCopyDate.reset();
    m_keptAside.clear();
    const QString dir = Paths::supportDirectory();
    // On this and the other early returns m_db stays null: reads then find nothing and writeRaw
    // reports failure, while errorString tells why.
    if (!Paths::ensureDirectory(dir)) {
        m_error = QStringLiteral("Cannot create %1").arg(dir);
        qCWarning(lcDefaults) << m_error;
        return;
    }
    const QByteArray path = QFile::encodeName(Paths::defaultsDatabase());
    // The app and the agent often start together: one checks and creates the
    // store while the other waits, or the second would find the first's
    // half-made empty file and set it aside as damaged.
    const int openLock = ::open((path + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // flock waits for as long as another process holds the lock, and a signal that interrupts the
    // wait just starts it again. If the lock file could not be opened, the work goes on without
    // it.
    if (openLock >= 0)
        while (::flock(openLock, LOCK_EX) != 0 && errno == EINTR) { }
    // Closing the descriptor releases the lock. The guard does it on each return, so the lock
    // covers the check, the restore, the table's creation and the first copy.
    const auto unlock = qScopeGuard([openLock] {
        if (openLock >= 0)
            ::close(openLock);
    });
    const QByteArray copyPath = QFile::encodeName(lastGoodCopyPath());
    auto problem = damage(path);
    // A store that vanished while its copy stayed was lost, not never made.
    if (!problem && !QFileInfo::exists(QFile::decodeName(path)) && QFileInfo::exists(QFile::decodeName(copyPath)))
        problem = QStringLiteral("the file is missing");
    // A first start, with neither store nor copy, also counts as clean.
    bool clean = !problem;
    if (problem) {
        // The old file must be out of the way before the restore, because copyDatabase refuses to
        // write over an existing one.
        const QString aside = setAsideDamagedStore(path);
        const auto restored = restoreLastGoodCopy(path, copyPath);
        // An invalid date here means "restored, but from a copy without a date", while an empty
        // optional means nothing was restored. It is set before the report, which reads it.
        if (restored)
            m_restoredCopyDate = restored->copyDate.value_or(QDateTime());
        // A count of -1 tells the report that nothing was restored; 0 is a real result, a copy
        // that held no settings.
        reportDamagedStore(QFile::decodeName(path), *problem, aside, restored ? restored->values : -1);
    }
    restrictModes(dir, path);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.constData(), &db,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (rc != SQLITE_OK) {
        m_error = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        qCWarning(lcDefaults) << "Cannot open settings store" << path << m_error;
        if (db)
            sqlite3_close_v2(db);
        return;
    }
    // Two processes write at once; wait for the other's lock instead of failing.
    sqlite3_busy_timeout(db, 5000);
    // The log lets readers go on while another process writes. The result is not checked: if the
    // mode cannot be changed, the store works on in the one it has.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    // With the write-ahead log this setting syncs less often: a power cut may cost the latest
    // changes but does not corrupt the database.
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    char* err = nullptr;
    if (sqlite3_exec(db,
            "CREATE TABLE IF NOT EXISTS defaults (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value BLOB)",
            nullptr, nullptr, &err)
        != SQLITE_OK) {
        m_error = QString::fromUtf8(err ? err : "unknown error");
        sqlite3_free(err);
        qCWarning(lcDefaults) << "Cannot prepare settings store" << m_error;
        sqlite3_close_v2(db);
        return;
    }
    // Set only once the table exists, so a non-null m_db means a store that can be read and
    // written, and the other methods test nothing more.
    m_db = db;
    m_error.clear();
    // Repeated because opening may have just created the database and its side files, which the
    // first call could not reach.
    restrictModes(dir, path);
    // Only a store found sound may replace the copy: a fresh one started
    // after damage would overwrite the user's only good settings with none.
    if (clean)
        keepLastGoodCopyLocked();
}

QString UserDefaults::lastGoodCopyPath() { return Paths::defaultsDatabase() + QStringLiteral(".last-good"); }

void UserDefaults::keepLastGoodCopySoon()
{
    std::lock_guard lock(m_mutex);
    // Copies at once when this process has made no attempt yet or the interval has passed, and
    // also without an application object, since no event loop would run the timer.
    if (!m_sinceLastGoodCopy.isValid() || m_sinceLastGoodCopy.hasExpired(kLastGoodCopyIntervalMsecs)
        || !QCoreApplication::instance()) {
        keepLastGoodCopyLocked();
        return;
    }
    if (m_lastGoodCopyDue)
        return;
    // The last change of a burst reaches the copy too, once the interval is up.
    m_lastGoodCopyDue = true;
    // Waits for the rest of the interval: a call 10 seconds after the last copy sets the timer to
    // the interval less 10 seconds. Further calls until then find m_lastGoodCopyDue set and add no
    // timers.
    QTimer::singleShot(kLastGoodCopyIntervalMsecs - m_sinceLastGoodCopy.elapsed(), this, [this] {
        std::lock_guard lock(m_mutex);
        // Another call may have made the copy in the meantime and cleared the flag; this timer
        // then has nothing left to do.
        if (m_lastGoodCopyDue)
            keepLastGoodCopyLocked();
    });
}

bool UserDefaults::keepLastGoodCopy()
{
    std::lock_guard lock(m_mutex);
    return keepLastGoodCopyLocked();
}

bool UserDefaults::keepLastGoodCopyLocked()
{
    // The flag and the clock are reset before the work, so a failed attempt also uses up the
    // interval and a full disk is not tried again at every change.
    m_lastGoodCopyDue = false;
    m_sinceLastGoodCopy.start();
    if (!m_db)
        return false;
    // Made beside the copy and renamed over it, so a crash or a full disk
    // half-way leaves the previous copy whole.
    const QByteArray target = QFile::encodeName(lastGoodCopyPath());
    // The process id keeps two processes that copy at the same moment from writing to the same
    // temporary file.
    const QByteArray staged = target + ".new-" + QByteArray::number(qint64(::getpid()));
    ::unlink(staged.constData()); // left by a process that died with our pid
    const QByteArray taken = numberText(double(Clock::now().toMSecsSinceEpoch()) / 1000.0);
    // Copies what the database holds; changes still waiting in m_pending are not part of it. The
    // check comes last in the chain, after the copy's own table is written, so a copy that fails
    // it does not replace the previous one.
    const bool copied = copyDatabase(m_db, staged, [&](sqlite3* copy) {
        // The copy is read only to restore from: one file, no journal beside it.
        return execute(copy, "PRAGMA journal_mode=DELETE")
            && execute(copy, "CREATE TABLE last_good_copy (taken REAL NOT NULL)")
            && execute(copy, QByteArray("INSERT INTO last_good_copy VALUES (" + taken + ")").constData())
            && !integrityProblem(copy);
    });
    if (!copied)
        return false;
    if (::rename(staged.constData(), target.constData()) != 0) {
        qCWarning(lcDefaults) << "Cannot keep the last good copy of the settings store:" << qt_error_string(errno);
        ::unlink(staged.constData());
        return false;
    }
    return true;
}

QString UserDefaults::setAsideDamagedStore(const QByteArray& path)
{
    // Renamed, never rewritten: the damaged file stays exactly as it was, for
    // whoever wants to recover more from it than we could.
    const QByteArray aside
        = path + ".damaged-" + Clock::now().toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss")).toLatin1();
    // The side files move under matching names, so ".damaged-20250101-120000" finds its log at
    // ".damaged-20250101-120000-wal". Left behind, the old log would lie beside the new store that
    // takes this path.
    for (const char* suffix : { "", "-wal", "-shm" }) {
        const QByteArray from = path + suffix;
        if (QFileInfo::exists(QFile::decodeName(from)) && ::rename(from.constData(), (aside + suffix).constData()) != 0)
            qCWarning(lcDefaults) << "Cannot move aside" << from;
    }
    // Empty when there is no main file under the new name, either because the store was missing to
    // begin with or because the rename failed; the report then mentions no kept file.
    if (!QFileInfo::exists(QFile::decodeName(aside)))
        return {};
    m_damagedStore = QFile::decodeName(aside);
    return m_damagedStore;
}

void UserDefaults::reportDamagedStore(
    const QString& path, const QString& problem, const QString& aside, int restoredValues)
{
    // Starts with a space, or is empty altogether, so that it can be added to either message as it
    // is.
    const QString kept = aside.isEmpty() ? QString() : QStringLiteral(" The damaged file was kept as %1.").arg(aside);
    if (restoredValues >= 0) {
        // The log gets the time in UTC and ISO form, the user gets it in local time and the format
        // of their locale.
        const QDateTime when = m_restoredCopyDate.value_or(QDateTime());
        qCCritical(lcDefaults).noquote() << QStringLiteral(
            "Settings store %1 is damaged (%2); restored %3 settings from the last good copy of %4.%5")
                                                .arg(path, problem)
                                                .arg(restoredValues)
                                                .arg(when.isValid() ? when.toUTC().toString(Qt::ISODate)
                                                                    : QStringLiteral("unknown date"),
                                                    kept);
        notifyUser(QStringLiteral("Quorvanel's settings were damaged"),
            QStringLiteral("Quorvanel restored your settings (%1 values: blocklist, blocks, schedules, limits and the "
                           "rest) as they were saved on %2. Changes made after that are missing.%3")
                .arg(restoredValues)
                .arg(when.isValid() ? QLocale().toString(when.toLocalTime(), QLocale::ShortFormat)
                                    : QStringLiteral("an unknown date"),
                    kept));
        return;
    }
    qCCritical(lcDefaults).noquote() << QStringLiteral(
        "Settings store %1 is damaged (%2); no good copy to restore; started anew.%3")
                                            .arg(path, problem, kept);
    notifyUser(QStringLiteral("Quorvanel's settings were damaged"),
        QStringLiteral(
            "Quorvanel had no good copy to restore and started fresh settings, keeping what it could, such as "
            "a running strict mode.%1")
            .arg(kept));
}

QString UserDefaults::damagedStore() const
{
    std::lock_guard lock(m_mutex);
    return m_damagedStore;
}

// Empty when this open restored nothing, and an invalid date when the copy did not say when it was
// taken, so callers have to check both.
std::optional<QDateTime> UserDefaults::restoredCopyDate() const
{
    std::lock_guard lock(m_mutex);
    return m_restoredCopyDate;
}

// The one path by which the typed getters reach a value. A removal still waiting in the queue
// reads as missing even though the table still has the row.
std::optional<std::pair<UserDefaults::Type, QByteArray>> UserDefaults::readRaw(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    // A change still waiting for the disk is what this process last wrote.
    for (auto it = m_pending.crbegin(); it != m_pending.crend(); ++it)
        if (it->first == key)
            return it->second.first == Type::None ? std::nullopt : std::optional(it->second);
    if (!m_db)
        return std::nullopt;
    // The agent reads every key each second: keep the statement prepared.
    if (!m_select
        && sqlite3_prepare_v3(m_db, "SELECT type, value FROM defaults WHERE key = ?1", -1, SQLITE_PREPARE_PERSISTENT,
               &m_select, nullptr)
            != SQLITE_OK)
        return std::nullopt;
    sqlite3_stmt* st = m_select;
    const QByteArray k = key.toUtf8();
    sqlite3_bind_text(st, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
    std::optional<std::pair<Type, QByteArray>> result;
    if (sqlite3_step(st) == SQLITE_ROW) {
        const int t = sqlite3_column_int(st, 0);
        // A zero-length blob comes back as a null pointer, which is why the array below is built
        // from "" in that case: the key then reads as an empty value, not a missing one.
        const auto* blob = static_cast<const char*>(sqlite3_column_blob(st, 1));
        const int n = sqlite3_column_bytes(st, 1);
        // A type number outside the known range is treated as if the key were missing, so it does
        // not reach the switches on Type.
        if (t >= int(Type::Bool) && t <= int(Type::DoubleMap))
            result = std::make_pair(Type(t), QByteArray(blob ? blob : "", n));
    }
    // Without the reset the finished query would keep its read transaction open, and later reads
    // and checkpoints would be held to that old state. Clearing the bindings lets go of the copied
    // key.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    return result;
}

// Returns whether the change reached the database. False can mean two things: without an open
// store the change is dropped, otherwise it waits in m_pending and is tried again.
bool UserDefaults::writeRaw(const QString& key, Type type, const QByteArray& blob)
{
    bool written = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_db) {
            qCWarning(lcDefaults) << "Settings store unavailable; not saved:" << key;
            return false;
        }
        // Earlier changes still waiting go first, so the store never sees
        // this one before them.
        m_pending.removeIf([&](const auto& change) { return change.first == key; });
        // The queue holds at most one entry for a key, and a new value moves to the end. With a=1
        // and b=2 waiting, writing a=3 leaves b=2, a=3.
        m_pending.append({ key, { type, blob } });
        written = writePendingLocked();
    }
    // Emitted after the lock above is released, so listeners can call back in from any thread. It
    // is also sent when the write failed, because readRaw already returns the new value from the
    // queue.
    emit valueChanged(key);
    return written;
}

bool UserDefaults::writePendingLocked()
{
    if (m_pending.isEmpty())
        return true;
    if (!m_db)
        return false;
    // All waiting changes land together or not at all.
    const bool together = m_pending.size() > 1;
    // IMMEDIATE takes the write lock at the start, so a store held by another process is noticed
    // before any change is made.
    int rc = together ? sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) : SQLITE_OK;
    if (rc == SQLITE_OK) {
        // SQLITE_DONE stands for success from here on. With two changes BEGIN gives OK, both
        // statements give DONE, and COMMIT gives OK, which is turned back into DONE below. A
        // failed statement keeps its error code and skips the COMMIT.
        rc = SQLITE_DONE;
        for (const auto& [key, value] : std::as_const(m_pending))
            if ((rc = writeChange(m_db, key, value.first, value.second)) != SQLITE_DONE)
                break;
        if (together)
            rc = rc == SQLITE_DONE ? sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) : rc;
        if (rc == SQLITE_OK)
            rc = SQLITE_DONE;
    } else {
        rc = sqlite3_extended_errcode(m_db);
    }
    if (rc != SQLITE_DONE) {
        // Put into words before the ROLLBACK, which would replace the connection's error message.
        const QString cause = writeFailureCause(m_db, rc);
        // Some errors, such as a full disk, can make SQLite roll back by itself. Autocommit is
        // then on again, and a second ROLLBACK would only fail.
        if (together && !sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        // Must come before setWriteProblem, which adds the cause to m_toldCauses; the other way
        // round this warning would not be logged.
        if (!m_toldCauses.contains(cause)) {
            qCWarning(lcDefaults).noquote() << "Cannot write" << m_pending.constLast().first << "-" << cause
                                            << "- changes are kept until they can be saved";
        }
        setWriteProblem(cause);
        // A write can come from any thread, but a timer may only be started in its own, so the
        // call goes through the event system. Starting it again while it runs begins the interval
        // anew.
        QMetaObject::invokeMethod(&m_retryWrites, qOverload<>(&QTimer::start));
        return false;
    }
    if (!m_writeProblem.isEmpty())
        qCInfo(lcDefaults) << "Saved" << m_pending.size() << "settings kept while the disk refused them";
    // The queue is emptied only here, after everything in it was written; on failure it stays as
    // it was for the next attempt.
    m_pending.clear();
    setWriteProblem({});
    return true;
}

void UserDefaults::retryPendingWrites()
{
    std::lock_guard lock(m_mutex);
    // A later writeRaw may have emptied the queue already. An empty queue counts as written, so
    // the timer stops at its next tick.
    if (writePendingLocked())
        m_retryWrites.stop();
}

void UserDefaults::setWriteProblem(const QString& cause)
{
    // Repeated failures with the same cause end here, so the retry timer does not send
    // writeProblemChanged each time.
    if (m_writeProblem == cause)
        return;
    m_writeProblem = cause;
    // Told once per cause, however long it lasts or often it comes back; the
    // window shows it while it lasts. The agent's own changes are the
    // window's to tell about.
    if (!cause.isEmpty() && !m_toldCauses.contains(cause)) {
        m_toldCauses.insert(cause);
        if (!ProcessInfo::isEnforcerAgent())
            notifyUser(QStringLiteral("Quorvanel cannot save your changes"),
                QStringLiteral("Saving your settings failed: %1. Quorvanel keeps your changes and saves them as soon "
                               "as it can; if it quits before then, they are lost.")
                    .arg(cause));
    }
    // Queued, so that listeners run from the event loop and not inside this call, where m_mutex is
    // held.
    QMetaObject::invokeMethod(this, &UserDefaults::writeProblemChanged, Qt::QueuedConnection);
}

QString UserDefaults::writeProblem() const
{
    std::lock_guard lock(m_mutex);
    return m_writeProblem;
}

UserDefaults::Type UserDefaults::typeOf(const QString& key) const
{
    const auto raw = readRaw(key);
    return raw ? raw->first : Type::None;
}

// Turns stored seconds into a date that is valid whatever the number was. Minus infinity becomes
// the earliest date; plus infinity and NaN become the latest, since NaN < 0 is false.
QDateTime UserDefaults::clampedDate(double unixSeconds)
{
    if (!std::isfinite(unixSeconds))
        unixSeconds = unixSeconds < 0 ? kMinUnixSeconds : kMaxUnixSeconds;
    unixSeconds = std::clamp(unixSeconds, kMinUnixSeconds, kMaxUnixSeconds);
    // Rounded, not cut off, because seconds times 1000 can land just below the whole millisecond
    // that setDate stored.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(unixSeconds * 1000.0)));
}

// Gives the value in whatever type it was stored. Unlike the typed getters it does not tell
// unreadable contents apart: a bad number reads as 0, a bad date as the start of 1970, bad JSON as
// an empty list or map.
QVariant UserDefaults::object(const QString& key) const
{
    const auto raw = readRaw(key);
    if (!raw)
        return {};
    const QByteArray& b = raw->second;
    switch (raw->first) {
    case Type::Bool:
        return QVariant(b == "1");
    case Type::Integer:
        return QVariant(b.toLongLong());
    case Type::Double:
        return QVariant(parseDouble(b).value_or(0.0));
    case Type::String:
        return QVariant(QString::fromUtf8(b));
    case Type::Data:
        return QVariant(b);
    case Type::Date:
        return QVariant(clampedDate(parseDouble(b).value_or(0.0)));
    case Type::StringList: {
        QStringList list;
        for (const auto& v : QJsonDocument::fromJson(b).array())
            list << v.toString();
        return QVariant(list);
    }
    case Type::DoubleMap: {
        QVariantMap map;
        const QJsonObject o = QJsonDocument::fromJson(b).object();
        for (auto it = o.begin(); it != o.end(); ++it)
            map.insert(it.key(), it.value().toDouble());
        return QVariant(map);
    }
    case Type::None:
        break;
    }
    return {};
}

// Strict about the type: an integer 1 gives no value here, while boolForKey accepts any number and
// takes everything but 0 as true.
std::optional<bool> UserDefaults::boolValue(const QString& key) const
{
    const auto raw = readRaw(key);
    if (!raw || raw->first != Type::Bool)
        return std::nullopt;
    return raw->second == "1";
}

// Reads all numeric types as a double, with a Bool as 1 or 0. A String is not converted, even if
// it holds digits.
std::optional<double> UserDefaults::numberValue(const QString& key) const
{
    const auto raw = readRaw(key);
    if (!raw)
        return std::nullopt;
    switch (raw->first) {
    case Type::Bool:
        return raw->second == "1" ? 1.0 : 0.0;
    case Type::Integer:
    case Type::Double:
        return parseDouble(raw->second);
    default:
        return std::nullopt;
    }
}

bool UserDefaults::boolForKey(const QString& key) const { return numberValue(key).value_or(0.0) != 0.0; }

qint64 UserDefaults::integerForKey(const QString& key) const
{
    const auto raw = readRaw(key);
    // Integers skip the detour through double, which is exact only up to 2^53: 9007199254740993
    // would come back as 9007199254740992.
    if (raw && raw->first == Type::Integer)
        return raw->second.toLongLong();
    const double v = numberValue(key).value_or(0.0);
    if (!std::isfinite(v))
        return 0;
    // The limits lie just inside the range of qint64, about 9.22e18, so the conversion cannot
    // overflow. The fraction is cut off: 2.9 gives 2 and -2.9 gives -2.
    return qint64(std::clamp(v, -9.2e18, 9.2e18));
}

double UserDefaults::doubleForKey(const QString& key) const { return numberValue(key).value_or(0.0); }

std::optional<QString> UserDefaults::stringValue(const QString& key) const
{
    const auto raw = readRaw(key);
    if (!raw || raw->first != Type::String)
        return std::nullopt;
    return QString::fromUtf8(raw->second);
}

// A missing key, a value of another type and an empty string look the same here; stringValue tells
// the first two from the third.
QString UserDefaults::stringForKey(const QString& key) const { return stringValue(key).value_or(QString()); }

std::optional<QByteArray> UserDefaults::dataValue(const QString& key) const
{
    const auto raw = readRaw(key);
    if (!raw || raw->first != Type::Data)
        return std::nullopt;
    return raw->second;
}

QByteArray UserDefaults::dataForKey(const QString& key) const { return dataValue(key).value_or(QByteArray()); }

// No value for a missing key, another type or text that is not a number, so a caller does not
// mistake a bad entry for a real date. Numbers out of range are clamped instead.
std::optional<QDateTime> UserDefaults::dateForKey(const QString& key) const
{
    const auto raw = readRaw(key);
    if (!raw || raw->first != Type::Date)
        return std::nullopt;
    const auto secs = parseDouble(raw->second);
    if (!secs)
        return std::nullopt;
    return clampedDate(*secs);
}

QStringList UserDefaults::stringListForKey(const QString& key) const
{
    const auto raw = readRaw(key);
    if (!raw || raw->first != Type::StringList)
        return {};
    QStringList list;
    // Text that is not a JSON array gives an empty list, and an element that is not a string
    // becomes an empty string, so positions are kept.
    for (const auto& v : QJsonDocument::fromJson(raw->second).array())
        list << v.toString();
    return list;
}

std::optional<QHash<QString, double>> UserDefaults::doubleMapForKey(const QString& key) const
{
    const auto raw = readRaw(key);
    if (!raw || raw->first != Type::DoubleMap)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(raw->second);
    // Tells unreadable contents, which give no value, from a stored {}, which gives an empty map.
    if (!doc.isObject())
        return std::nullopt;
    QHash<QString, double> map;
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it)
        map.insert(it.key(), it.value().toDouble());
    return map;
}

// The readers compare with exactly "1", so these two texts must stay in step with them. Like the
// other setters it drops writeRaw's result; a change the disk refused is retried from the queue.
void UserDefaults::setBool(const QString& key, bool value) { writeRaw(key, Type::Bool, value ? "1" : "0"); }

void UserDefaults::setInteger(const QString& key, qint64 value)
{
    writeRaw(key, Type::Integer, QByteArray::number(value));
}

void UserDefaults::setDouble(const QString& key, double value) { writeRaw(key, Type::Double, numberText(value)); }

void UserDefaults::setString(const QString& key, const QString& value) { writeRaw(key, Type::String, value.toUtf8()); }

void UserDefaults::setData(const QString& key, const QByteArray& value) { writeRaw(key, Type::Data, value); }

void UserDefaults::setDate(const QString& key, const QDateTime& value)
{
    // Stored as seconds with the milliseconds as a fraction: 1500 ms after the epoch becomes
    // "1.5". The time zone is not kept.
    writeRaw(key, Type::Date, numberText(double(value.toMSecsSinceEpoch()) / 1000.0));
}

void UserDefaults::setStringList(const QString& key, const QStringList& value)
{
    writeRaw(key, Type::StringList, QJsonDocument(QJsonArray::fromStringList(value)).toJson(QJsonDocument::Compact));
}

void UserDefaults::setDoubleMap(const QString& key, const QHash<QString, double>& value)
{
    // QJsonObject orders its keys, so equal maps give equal bytes whatever order the hash happens
    // to be in.
    QJsonObject o;
    for (auto it = value.begin(); it != value.end(); ++it)
        o.insert(it.key(), it.value());
    writeRaw(key, Type::DoubleMap, QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// A removal is a change like any other: it waits in the queue if the disk refuses it, and
// valueChanged is emitted for it.
void UserDefaults::removeObject(const QString& key) { writeRaw(key, Type::None, {}); }

// A number to compare with an earlier one. SQLite's data_version moves when another connection
// commits, not for writes made through this one; those are told by valueChanged.
quint64 UserDefaults::changeStamp() const
{
    std::lock_guard lock(m_mutex);
    qint64 version = 0;
    if (m_db) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, "PRAGMA data_version", -1, &st, nullptr) == SQLITE_OK
            && sqlite3_step(st) == SQLITE_ROW)
            version = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    // data_version can be compared only within one connection, so the connection number fills the
    // upper half: connection 2 at version 5 gives 8589934597. After a reopen the stamp differs
    // even if the version is the same.
    return (quint64(m_connectionNumber) << 32) ^ quint64(version);
}

bool UserDefaults::synchronize()
{
    std::lock_guard lock(m_mutex);
    if (!m_db || !writePendingLocked())
        return false;
    // A passive checkpoint moves what it can from the log into the main file without waiting for
    // other users of the store, so true does not promise that the log is empty.
    return sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) == SQLITE_OK;
}

// Saves an unreadable value under another key before a caller replaces it, and returns that key;
// empty when there is nothing stored. The original entry is left in place.
QString UserDefaults::keepAside(const QString& key, const QString& reason)
{
    const auto raw = readRaw(key);
    if (!raw)
        return {};
    // Readers meet a bad value again on every reload (some every second):
    // one copy of it is enough, a new copy is only made for a value not yet
    // kept, and a value this process already kept is not even looked for.
    const QByteArray fingerprint = QByteArray::number(int(raw->first)) + ':' + raw->second;
    {
        // readRaw is called below with this lock held and takes it again, so m_mutex has to be
        // recursive.
        std::lock_guard lock(m_mutex);
        const auto known = m_keptAside.constFind(key);
        // The type is part of the fingerprint, so "1" as a Bool and "1" as an Integer are
        // different values. Reading the copy back makes sure it is still there and unchanged.
        if (known != m_keptAside.cend() && known->first == fingerprint && readRaw(known->second) == raw)
            return known->second;
    }
    // Called without the lock, since it writes and thereby emits valueChanged.
    const QString aside = copyAside(key, *raw, reason);
    std::lock_guard lock(m_mutex);
    m_keptAside.insert(key, { fingerprint, aside });
    return aside;
}

QString UserDefaults::copyAside(const QString& key, const std::pair<Type, QByteArray>& raw, const QString& reason)
{
    const QString base = key + QStringLiteral(".corrupt");
    // Finds copies made by earlier runs or other processes, which m_keptAside knows nothing about.
    // For the key "blocks" these are "blocks.corrupt" and names that start with "blocks.corrupt.".
    for (const QString& existing : allKeys()) {
        if (existing != base && !existing.startsWith(base + QLatin1Char('.')))
            continue;
        if (readRaw(existing) == raw)
            return existing;
    }
    QString aside = base;
    const QString stamp = QString::number(Clock::now().toSecsSinceEpoch());
    // Takes the first free name: "blocks.corrupt", then "blocks.corrupt.1700000000", then
    // "blocks.corrupt.1700000000-1", so that an earlier, different copy is not overwritten.
    for (int n = 0; contains(aside); ++n)
        aside = base + QLatin1Char('.') + stamp + (n ? QStringLiteral("-%1").arg(n) : QString());
    writeRaw(aside, raw.first, raw.second);
    qCWarning(lcDefaults).noquote() << "Stored value" << key << "could not be read (" << reason << "); kept aside as"
                                    << aside;
    return aside;
}

QStringList UserDefaults::allKeys() const
{
    std::lock_guard lock(m_mutex);
    QStringList keys;
    if (!m_db)
        return keys;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m_db, "SELECT key FROM defaults ORDER BY key", -1, &st, nullptr) != SQLITE_OK)
        return keys;
    while (sqlite3_step(st) == SQLITE_ROW)
        keys << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    // Lays the waiting changes over the table's keys, to agree with readRaw. With a and b stored,
    // b's removal and a new c waiting, the result is a, c. Removing the key first avoids listing
    // it twice.
    for (const auto& [key, value] : m_pending) {
        keys.removeOne(key);
        if (value.first != Type::None)
            keys << key;
    }
    // Sorted again because waiting keys were added at the end.
    std::sort(keys.begin(), keys.end());
    return keys;
}

} // namespace platform
