#pragma once

#include "engine/BlocklistApp.h"
#include "engine/MacSchedule.h"
#include "engine/MacScheduleTemplate.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// View model of the schedule editor: name, hours, days and apps of a new or
// stored schedule, the limits of a schedule that blocks right now or of
// strict mode, and saving through the schedule store, which checks again.
class ScheduleEditorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString existingId READ existingId WRITE setExistingId NOTIFY inputsChanged)
    Q_PROPERTY(int seedIndex READ seedIndex WRITE setSeedIndex NOTIFY inputsChanged)
    Q_PROPERTY(bool hasBack READ hasBack WRITE setHasBack NOTIFY inputsChanged)
    Q_PROPERTY(QString title READ title NOTIFY inputsChanged)
    Q_PROPERTY(QString saveTitle READ saveTitle NOTIFY inputsChanged)
    Q_PROPERTY(bool isEditing READ isEditing NOTIFY inputsChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY formChanged)
    Q_PROPERTY(int startHour READ startHour NOTIFY formChanged)
    Q_PROPERTY(int endHour READ endHour NOTIFY formChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY formChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY formChanged)
    Q_PROPERTY(QVariantList dayChips READ dayChips NOTIFY formChanged)
    Q_PROPERTY(QVariantList hourOptions READ hourOptions CONSTANT)
    Q_PROPERTY(QVariantList filteredApps READ filteredApps NOTIFY formChanged)
    Q_PROPERTY(QString selectedCountText READ selectedCountText NOTIFY formChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY formChanged)
    Q_PROPERTY(QString bannerText READ bannerText NOTIFY formChanged)
    Q_PROPERTY(bool deleteGreyed READ deleteGreyed NOTIFY formChanged)
public:
    explicit ScheduleEditorModel(QObject* parent = nullptr);

    // ---- inputs --------------------------------------------------------------
    QString existingId() const;
    void setExistingId(const QString& id);
    void setExisting(const std::optional<MacSchedule>& schedule);
    int seedIndex() const { return m_seedIndex; }
    void setSeedIndex(int index);
    bool hasBack() const { return m_hasBack; }
    void setHasBack(bool back);

    QString title() const;
    QString saveTitle() const;
    bool isEditing() const { return m_existing.has_value(); }

    // ---- form ----------------------------------------------------------------
    QString name() const { return m_name; }
    void setName(const QString& name);
    int startHour() const { return m_startHour; }
    int endHour() const { return m_endHour; }
    const QSet<int>& days() const { return m_days; }
    const QSet<QString>& selectedAppIDs() const { return m_selectedAppIDs; }
    QString search() const { return m_search; }
    void setSearch(const QString& search);
    QString errorMessage() const { return m_errorMessage.value_or(QString()); }
    const std::optional<QString>& error() const { return m_errorMessage; }

    // {day, label, selected, locked} Monday first.
    QVariantList dayChips() const;
    static QVariantList hourOptions();
    // {id, name, path, selected, locked, webApp}
    QVariantList filteredApps() const;
    int selectedCount() const { return int(m_selectedAppIDs.size()); }
    QString selectedCountText() const { return QString::number(selectedCount()) + QStringLiteral(" selected"); }
    QString bannerText() const;
    bool deleteGreyed() const;

    bool isBlockingNow() const;
    QSet<int> lockedDays() const;
    QSet<QString> lockedAppIDs() const;
    // Installed apps first, then the ones the engine knows; one per id, none
    // that may never be blocked; sorted by name in the user's language.
    static QList<BlocklistApp> availableApps();
    QList<BlocklistApp> filteredAppList() const;
    static bool isWebApp(const QString& id);

    // ---- actions -------------------------------------------------------------
    // Takes the initial values once per editor.
    Q_INVOKABLE void load();
    Q_INVOKABLE void selectHour(int hour, bool isStart);
    Q_INVOKABLE void toggleDay(int day);
    Q_INVOKABLE void toggleApp(const QString& id);
    Q_INVOKABLE bool save();
    Q_INVOKABLE void deleteSchedule();
    Q_INVOKABLE void cancel();

    // How long a refused hour shows before it springs back.
    static constexpr int kSpringBackMs = 160;

signals:
    void inputsChanged();
    void formChanged();
    // The refused pick shakes its column, then returns to the old hour.
    void hourRefused(bool isStart);
    void saved(const QString& scheduleId);
    void dismissRequested();
    void backRequested();

private:
    void setError(const std::optional<QString>& error);
    void setHour(int hour, bool isStart);
    std::optional<MacScheduleTemplate> seed() const;

    std::optional<MacSchedule> m_existing;
    int m_seedIndex = -1;
    bool m_hasBack = false;
    QString m_name;
    int m_startHour = 9;
    int m_endHour = 17;
    QSet<int> m_days { 1, 2, 3, 4, 5 };
    QSet<QString> m_selectedAppIDs;
    QString m_search;
    std::optional<QString> m_errorMessage;
    bool m_didLoad = false;
};
