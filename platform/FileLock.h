#pragma once

#include <QString>

namespace platform {

// An exclusive, non-blocking flock on a file. The descriptor is close-on-exec
// so a child we spawn never inherits (and so never keeps) the lock.
class FileLock {
public:
    enum class Result { Acquired, Busy, Failed };

    explicit FileLock(const QString& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    Result tryLock();
    void unlock();
    bool isLocked() const { return m_fd >= 0; }
    int fileDescriptor() const { return m_fd; }
    QString path() const { return m_path; }
    QString errorString() const { return m_error; }

private:
    QString m_path;
    QString m_error;
    int m_fd = -1;
};

} // namespace platform
