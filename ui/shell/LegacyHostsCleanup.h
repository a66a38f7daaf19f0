#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

// Earlier versions blocked sites with a fenced block in the hosts file; this
// one only removes it. The offer tries a silent removal first and asks the
// user (with an administrator password) only when the block is still there.
// Once removed or declined, the offer never comes back.
class LegacyHostsCleanup : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool working READ working NOTIFY workingChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(QString kicker READ kicker CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString body READ body CONSTANT)
    Q_PROPERTY(QString removeButtonText READ removeButtonText NOTIFY workingChanged)
    Q_PROPERTY(QString notNowButtonText READ notNowButtonText CONSTANT)
public:
    static inline const QString kPromptedKey = QStringLiteral("mac.hosts.cleanupPrompted.v1");

    explicit LegacyHostsCleanup(QObject* parent = nullptr);

    // True when the sheet should be shown. Reads the shared website
    // blocker's hosts file (its path can be pointed elsewhere).
    static QCoro::Task<bool> shouldOffer();

    bool working() const { return m_working; }
    QString errorText() const;
    static QString kicker();
    static QString title();
    static QString body();
    QString removeButtonText() const;
    static QString notNowButtonText();

    // The sheet's buttons; both end in `dismissed` on success.
    Q_INVOKABLE void removeOldEntries();
    Q_INVOKABLE void notNow();
    QCoro::Task<bool> removeOldEntriesTask();

signals:
    void workingChanged();
    void errorTextChanged();
    void dismissed();

private:
    void setWorking(bool value);
    bool m_working = false;
};
