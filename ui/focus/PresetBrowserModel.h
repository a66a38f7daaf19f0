#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// View model of the schedule preset browser: the grid of presets and Custom,
// and which editor replaces it. Only the editor stores anything.
class PresetBrowserModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList cards READ cards CONSTANT)
    Q_PROPERTY(int selectedPreset READ selectedPreset NOTIFY pageChanged)
    Q_PROPERTY(bool creatingCustom READ creatingCustom NOTIFY pageChanged)
    Q_PROPERTY(bool showsEditor READ showsEditor NOTIFY pageChanged)
public:
    explicit PresetBrowserModel(QObject* parent = nullptr);

    // {index, name, icon, subtitle, custom}: the presets in catalogue order, then Custom.
    static QVariantList cards();
    int selectedPreset() const { return m_selectedPreset; }
    bool creatingCustom() const { return m_creatingCustom; }
    bool showsEditor() const { return m_selectedPreset >= 0 || m_creatingCustom; }

    Q_INVOKABLE void choose(int cardIndex);
    Q_INVOKABLE void back();
    // The editor saved: the owner hears of it once, then the sheet closes.
    Q_INVOKABLE void finish(const QString& scheduleId);
    Q_INVOKABLE void close();

signals:
    void pageChanged();
    void saved(const QString& scheduleId);
    void dismissRequested();

private:
    int m_selectedPreset = -1;
    bool m_creatingCustom = false;
    bool m_finished = false;
};
