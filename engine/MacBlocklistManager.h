#pragma once

#include "Blocklist.h"

#include <QObject>
#include <QUuid>

#include <QCoroTask>

#include <optional>

// The one owner of the user's blocklist in this process.
class MacBlocklistManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
public:
    static inline const QString kStorageKey = QStringLiteral("mac.blocklist.v1");

    static MacBlocklistManager& shared();

    const Blocklist& blocklist() const { return m_blocklist; }
    const QList<BlocklistApp>& installedApps() const { return m_installedApps; }
    bool isScanning() const { return m_isScanning; }

    void load();
    void save();
    void setBlocked(const BlocklistApp& app, bool blocked);
    void updateCustomDomains(const QString& text);
    void saveFolder(const BlocklistFolder& folder);
    void deleteFolder(const QUuid& id);
    bool isFolderFullyBlocked(const BlocklistFolder& folder) const;
    void setFolderBlocked(const BlocklistFolder& folder, bool blocked);

    static bool isExcludedAppID(const QString& bundleID);
    // The three ids no stored blocklist may hold: our own id and the file manager's.
    static QSet<QString> sanitizedIDs();
    static Blocklist sanitized(const Blocklist& blocklist);

    // Custom-website text normalised as the editor stores it (one host per
    // line). Lines that are no host name are dropped unless already stored.
    static QSet<QString> normalizedDomains(const QString& text, const QSet<QString>& alreadyStored = {});

    QCoro::Task<> scanInstalledApps();
    // The folder work of a scan; safe to run off the main thread.
    static QList<BlocklistApp> scanApplicationFolders();

signals:
    void blocklistChanged();
    void installedAppsChanged();
    void isScanningChanged();

private:
    MacBlocklistManager();
    void setBlocklist(const Blocklist& blocklist, bool notifyAlways = false);
    void afterChange();

    Blocklist m_blocklist;
    // The stored bytes m_blocklist was last read from or written as.
    std::optional<QByteArray> m_loadedData;
    QList<BlocklistApp> m_installedApps;
    bool m_isScanning = false;
    // Scans are numbered as they start; the newest one that finished is the
    // one whose apps are kept.
    quint64 m_startedScans = 0;
    quint64 m_keptScan = 0;
    int m_runningScans = 0;
};
