#pragma once

#include "FocusCardModel.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// View model of the Rules tab's quick-block length: 15m, 30m, 45m, 1h and
// "Until off". A stored length that is none of them (written by an older
// version or by hand) is shown as it is, with no segment marked, because
// Start uses the stored length.
class QuickBlockDurationCardModel : public FocusCardModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList choices READ choices CONSTANT)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY changed)
    Q_PROPERTY(QString storedLabel READ storedLabel NOTIFY changed)
public:
    explicit QuickBlockDurationCardModel(QObject* parent = nullptr);

    // {minutes, label} for each segment, in order.
    static QVariantList choices();
    // The segment of the stored length, or -1 when none matches.
    int selectedIndex() const;
    // The stored length when no segment matches it; empty otherwise.
    QString storedLabel() const;

    Q_INVOKABLE void select(int minutes);
};
