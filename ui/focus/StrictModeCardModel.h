#pragma once

#include "FocusCardModel.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// View model of the Rules tab's strict-mode card: the switch that leads to
// the warning sheet, or the time strict mode still runs.
class StrictModeCardModel : public FocusCardModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
public:
    explicit StrictModeCardModel(QObject* parent = nullptr);

    bool active() const;
    QString subtitle() const;
    QString statusText() const;

    Q_INVOKABLE void requestStrictMode(bool on);
};
