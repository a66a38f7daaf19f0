#pragma once

#include "engine/BlocklistFolder.h"

#include <QObject>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The "What to block" page: its tab, the chosen folder and its bar, the
// folder editor it opens and the banner of a refused removal. It keeps no
// blocklist data: every change goes through the shared manager.
class BlocklistPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList tabs READ tabs CONSTANT)
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY blocklistChanged)
    // {id, name, count, active}, in stored order.
    Q_PROPERTY(QVariantList folders READ folders NOTIFY foldersChanged)
    Q_PROPERTY(bool allAppsSelected READ allAppsSelected NOTIFY foldersChanged)
    Q_PROPERTY(bool hasActiveFolder READ hasActiveFolder NOTIFY foldersChanged)
    Q_PROPERTY(QString folderName READ folderName NOTIFY foldersChanged)
    Q_PROPERTY(QString folderCountText READ folderCountText NOTIFY foldersChanged)
    Q_PROPERTY(bool folderFullyBlocked READ folderFullyBlocked NOTIFY foldersChanged)
    Q_PROPERTY(QVariant filterAppIds READ filterAppIds NOTIFY foldersChanged)
    Q_PROPERTY(QString removalNote READ removalNote NOTIFY removalNoteChanged)
    Q_PROPERTY(bool showFolderSheet READ showFolderSheet NOTIFY folderSheetChanged)
    // The folder the editor is open for; empty while it makes a new one.
    Q_PROPERTY(QString editingFolderId READ editingFolderId NOTIFY folderSheetChanged)
public:
    static inline const QString kRemovalRefused = QStringLiteral("You can't remove an app while it's blocked.");

    explicit BlocklistPageModel(QObject* parent = nullptr);

    static QStringList tabs();
    int tab() const { return m_tab; }
    void setTab(int tab);
    QString subtitle() const;
    QVariantList folders() const;
    bool allAppsSelected() const { return !m_activeFolderId; }
    std::optional<BlocklistFolder> activeFolder() const;
    bool hasActiveFolder() const { return activeFolder().has_value(); }
    QString folderName() const;
    QString folderCountText() const;
    bool folderFullyBlocked() const;
    QVariant filterAppIds() const;
    QString removalNote() const { return m_removalNote; }
    bool showFolderSheet() const { return m_showFolderSheet; }
    QString editingFolderId() const;

    static QString countText(qsizetype count, const QString& noun);

    // Each time the page comes on screen: the installed apps are scanned again.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void selectAllApps();
    // A second click on the chosen folder goes back to all apps.
    Q_INVOKABLE void selectFolder(const QString& id);
    Q_INVOKABLE void editFolder(const QString& id);
    Q_INVOKABLE void newFolder();
    Q_INVOKABLE void closeFolderSheet();
    Q_INVOKABLE void toggleFolderBlocked();
    // A row of the Apps tab was clicked; `refused` when the app was locked.
    Q_INVOKABLE void selectionAttempt(bool refused);
    Q_INVOKABLE void back();

signals:
    void tabChanged();
    void blocklistChanged();
    void foldersChanged();
    void removalNoteChanged();
    void folderSheetChanged();
    void dismissRequested();

private:
    void setRemovalNote(const QString& note);
    void setFolderSheet(bool shown, const std::optional<QUuid>& editing);

    int m_tab = 0;
    std::optional<QUuid> m_activeFolderId;
    QString m_removalNote;
    bool m_showFolderSheet = false;
    std::optional<QUuid> m_editingFolderId;
};
