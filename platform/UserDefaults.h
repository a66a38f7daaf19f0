#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <mutex>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

// The per-user settings store shared by the window process and the enforcer
// agent. Each write is committed at once, and every read goes to the
// database, so one process sees what the other wrote without any explicit
// reload. Values keep the type they were written with: a date is not a
// number, and a Boolean read can ask whether the value really is a Boolean.
// A last good copy of the store sits beside it, so a damaged store costs at
// most the changes made since that copy, never every block the user set. A
// write the disk refuses (full, read-only) is kept in memory, read back as
// written, and saved as soon as the disk takes it again.
class UserDefaults : public QObject {
    Q_OBJECT
public:
    enum class Type {
        None = 0,
        Bool = 1,
        Integer = 2,
        Double = 3,
        String = 4,
        Data = 5,
        Date = 6,
        StringList = 7,
        DoubleMap = 8
    };

    static UserDefaults& standard();

    // Re-opens the database under the current Paths (tests switch QUORVANEL_HOME).
    void reopen();
    bool isOpen() const;
    QString errorString() const;
    // Where the last damaged database was moved when this process opened the
    // store; empty when the store was sound.
    QString damagedStore() const;
    // When the last good copy this process restored over a damaged store
    // was taken; none when nothing was restored.
    std::optional<QDateTime> restoredCopyDate() const;

    // Copies the store, as it is now, over the last good copy: at once, or
    // once kLastGoodCopyIntervalMsecs have passed since the last copy, so a
    // burst of changes costs one copy. Called after each change of blocking
    // settings; each clean open makes one by itself.
    void keepLastGoodCopySoon();
    // The copy at once; false when the store could not be copied.
    bool keepLastGoodCopy();
    static QString lastGoodCopyPath(); // beside the store
    static constexpr int kLastGoodCopyIntervalMsecs = 3 * 60 * 1000;

    Type typeOf(const QString& key) const;
    bool contains(const QString& key) const { return typeOf(key) != Type::None; }

    // The stored value with its own type: bool, qlonglong, double, QString,
    // QByteArray, QDateTime, QStringList or QVariantMap (text -> double);
    // an invalid QVariant when nothing is stored.
    QVariant object(const QString& key) const;

    std::optional<bool> boolValue(const QString& key) const; // only when stored as a Boolean
    bool boolForKey(const QString& key) const; // Booleans and numbers; false otherwise
    qint64 integerForKey(const QString& key) const; // 0 when absent or not a number
    double doubleForKey(const QString& key) const; // 0 when absent or not a number
    std::optional<double> numberValue(const QString& key) const; // a number of any kind
    QString stringForKey(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    QByteArray dataForKey(const QString& key) const;
    std::optional<QByteArray> dataValue(const QString& key) const;
    std::optional<QDateTime> dateForKey(const QString& key) const; // only a stored date
    QStringList stringListForKey(const QString& key) const;
    std::optional<QHash<QString, double>> doubleMapForKey(const QString& key) const;

    void setBool(const QString& key, bool value);
    void setInteger(const QString& key, qint64 value);
    void setDouble(const QString& key, double value);
    void setString(const QString& key, const QString& value);
    void setData(const QString& key, const QByteArray& value);
    void setDate(const QString& key, const QDateTime& value);
    void setStringList(const QString& key, const QStringList& value);
    void setDoubleMap(const QString& key, const QHash<QString, double>& value);
    void removeObject(const QString& key);

    // Writes are committed immediately; this only asks SQLite to fold the
    // write-ahead log so a crash right after cannot cost anything.
    bool synchronize();

    // Why changes of this process wait in memory for the disk ("the disk is
    // full"); empty while every write reached the store.
    QString writeProblem() const;
    static constexpr int kRetryWritesMsecs = 5000;

    // Changes whenever another process has written to the store (or the
    // store was reopened); this process's own writes leave it alone. Cheap
    // enough to ask every second.
    quint64 changeStamp() const;

    // Moves a value that cannot be decoded aside under "<key>.corrupt" (with a
    // time stamp when that name is taken) and logs it, so that the caller's
    // next save never destroys the only copy of the user's data. Each
    // distinct value is copied once, however often it is met; the name of
    // its copy is returned.
    QString keepAside(const QString& key, const QString& reason);

    QStringList allKeys() const;

    // Clamps a stored date into a range every timer and formatter survives.
    static QDateTime clampedDate(double unixSeconds);

signals:
    void valueChanged(const QString& key);
    void writeProblemChanged();

private:
    UserDefaults();
    ~UserDefaults() override;
    void openLocked();
    void closeLocked();
    QString setAsideDamagedStore(const QByteArray& path);
    void reportDamagedStore(const QString& path, const QString& problem, const QString& aside, int restoredValues);
    bool keepLastGoodCopyLocked();
    QString copyAside(const QString& key, const std::pair<Type, QByteArray>& raw, const QString& reason);
    bool writeRaw(const QString& key, Type type, const QByteArray& blob);
    bool writePendingLocked();
    void retryPendingWrites();
    void setWriteProblem(const QString& cause);
    std::optional<std::pair<Type, QByteArray>> readRaw(const QString& key) const;

    mutable std::recursive_mutex m_mutex;
    sqlite3* m_db = nullptr;
    quint32 m_connectionNumber = 0;
    mutable sqlite3_stmt* m_select = nullptr;
    QString m_error;
    QString m_damagedStore;
    std::optional<QDateTime> m_restoredCopyDate;
    QElapsedTimer m_sinceLastGoodCopy;
    bool m_lastGoodCopyDue = false;
    // Changes the disk refused, in the order made (a removal has Type::None).
    QList<std::pair<QString, std::pair<Type, QByteArray>>> m_pending;
    QString m_writeProblem;
    QSet<QString> m_toldCauses;
    QTimer m_retryWrites;
    // Values this process already kept aside: key -> (type and bytes, copy's name).
    QHash<QString, std::pair<QByteArray, QString>> m_keptAside;
};

} // namespace platform
