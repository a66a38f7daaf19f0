#pragma once

#include "FocusCardModel.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// View model of the Focus tab's "App blocking" card: the switch, its status
// line and the chosen-apps row.
class AppBlockingCardModel : public FocusCardModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isOn READ isOn NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(bool statusEmphasised READ statusEmphasised NOTIFY changed)
    Q_PROPERTY(QString chosenAppsText READ chosenAppsText NOTIFY changed)
    Q_PROPERTY(QVariantList chosenApps READ chosenApps NOTIFY changed)
public:
    explicit AppBlockingCardModel(QObject* parent = nullptr);

    bool isOn() const { return m_isOn; }
    QString statusText() const { return m_statusText; }
    bool statusEmphasised() const { return m_statusEmphasised; }
    QString chosenAppsText() const;
    QVariantList chosenApps() const { return m_chosenApps; }

    // The switch keeps no state: it asks the engine and shows the answer, so a
    // refused turn-off leaves it on.
    Q_INVOKABLE void setAppBlocking(bool on);
    void refresh() override;

private:
    bool m_isOn = false;
    QString m_statusText;
    bool m_statusEmphasised = false;
    QVariantList m_chosenApps;
    qsizetype m_chosenSites = 0;
};
