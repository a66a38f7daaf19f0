#pragma once

#include "engine/BlocklistApp.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// Chooses several apps at once from the installed apps and those the engine
// knows. Locked ids start chosen and cannot be taken away; Save hands the
// caller every chosen app, also those the search hides.
class AppMultiPickerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY inputsChanged)
    Q_PROPERTY(QString subtitle READ subtitle WRITE setSubtitle NOTIFY inputsChanged)
    Q_PROPERTY(QStringList initialSelection READ initialSelection WRITE setInitialSelection NOTIFY inputsChanged)
    Q_PROPERTY(QStringList lockedAppIds READ lockedAppIds WRITE setLockedAppIds NOTIFY inputsChanged)
    Q_PROPERTY(QString lockedMessage READ lockedMessage WRITE setLockedMessage NOTIFY inputsChanged)
    Q_PROPERTY(QString saveTitle READ saveTitle WRITE setSaveTitle NOTIFY inputsChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(QString lockedHint READ lockedHint NOTIFY selectionChanged)
    Q_PROPERTY(QString saveLabel READ saveLabel NOTIFY selectionChanged)
    // {id, name, path, icon, webApp, selected, locked}
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
public:
    explicit AppMultiPickerModel(QObject* parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString& text);
    QString subtitle() const { return m_subtitle; }
    void setSubtitle(const QString& text);
    QStringList initialSelection() const { return m_initialSelection; }
    void setInitialSelection(const QStringList& ids);
    QStringList lockedAppIds() const { return m_lockedAppIds; }
    void setLockedAppIds(const QStringList& ids);
    QString lockedMessage() const { return m_lockedMessage; }
    void setLockedMessage(const QString& text);
    QString saveTitle() const { return m_saveTitle; }
    void setSaveTitle(const QString& text);
    QString search() const { return m_search; }
    void setSearch(const QString& search);
    QString lockedHint() const { return m_lockedHint; }
    QString saveLabel() const;
    const QSet<QString>& selectedIds() const { return m_selectedIds; }

    // Installed apps, then the engine's known ones: one per id, the installed
    // record first; never ours, a file manager or a system tool; by name.
    static QList<BlocklistApp> listedApps();
    QList<BlocklistApp> filteredApps() const;
    QVariantList rows() const;
    // What Save hands on.
    QList<BlocklistApp> chosenApps() const;

    // On every showing: the first one takes the initial and locked ids, and
    // the installed apps are scanned again.
    Q_INVOKABLE void show();
    Q_INVOKABLE void toggle(const QString& id);
    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel();

signals:
    void inputsChanged();
    void searchChanged();
    void selectionChanged();
    void rowsChanged();
    // {id, name, path} for each chosen app.
    void saved(const QVariantList& apps);
    void dismissRequested();

private:
    void setLockedHint(const QString& hint);

    QString m_title;
    QString m_subtitle;
    QStringList m_initialSelection;
    QStringList m_lockedAppIds;
    QString m_lockedMessage;
    QString m_saveTitle;
    QString m_search;
    QString m_lockedHint;
    QSet<QString> m_selectedIds;
    bool m_didLoad = false;
};
