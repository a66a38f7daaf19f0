/*
 * Declares a model whose getters read one cached State, so QML sees values that were computed
 * together. refresh() replaces that state as a whole, and the invokable methods act on the shared
 * managers or the screen rather than editing it.
 */
#pragma once

#include "FocusCardModel.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// View model of the adult-sites card: the switch (off while a turn-off
// waits), the status line with its two follow-up buttons and the filter
// warning under it.
class AdultSitesCardModel : public FocusCardModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isOn READ isOn NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(bool statusEmphasised READ statusEmphasised NOTIFY changed)
    Q_PROPERTY(bool statusWarning READ statusWarning NOTIFY changed)
    Q_PROPERTY(bool showTurnOffButton READ showTurnOffButton NOTIFY changed)
    Q_PROPERTY(bool showRelaunchButton READ showRelaunchButton NOTIFY changed)
    Q_PROPERTY(QString relaunchTitle READ relaunchTitle CONSTANT)
    Q_PROPERTY(bool showFilterWarning READ showFilterWarning NOTIFY changed)
public:
    explicit AdultSitesCardModel(QObject* parent = nullptr);

    // False while a turn-off is waiting, even though protection itself is still on.
    bool isOn() const { return m_state.isOn; }
    QString statusText() const { return m_state.text; }
    bool statusEmphasised() const { return m_state.emphasised; }
    bool statusWarning() const { return m_state.warning; }
    bool showTurnOffButton() const { return m_state.turnOff; }
    bool showRelaunchButton() const { return m_state.relaunch; }
    bool showFilterWarning() const { return m_state.filterWarning; }

    Q_INVOKABLE void setAdultSitesOn(bool on);
    Q_INVOKABLE void openTurnOff();
    Q_INVOKABLE void relaunchFromProgramsFolder();
    // Static and bound as a CONSTANT property, so QML reads it without listening to changed().
    static QString relaunchTitle();
    void refresh() override;

private:
    // Each field backs one getter. The defaulted operator== lets refresh() detect a change, so a
    // field added here is compared without further code.
    struct State {
        bool isOn = false;
        QString text;
        bool emphasised = false;
        bool warning = false;
        bool turnOff = false;
        bool relaunch = false;
        bool filterWarning = false;
        bool operator==(const State&) const = default;
    };

    State m_state;
};
