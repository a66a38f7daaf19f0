/*
 * Declares a model without data members of its own: the current and pending values are read from
 * the shared settings on demand. Whoever changes those settings elsewhere must cause changed() to
 * be emitted, or QML keeps the old values.
 */
#pragma once

#include "FocusCardModel.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// View model of the Rules tab's two cooldown rows (blocking, protection): the
// current length, a shorter one waiting for the current wait, and the choice.
class CooldownCardModel : public FocusCardModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList blockingOptions READ blockingOptions CONSTANT)
    Q_PROPERTY(QVariantList protectionOptions READ protectionOptions CONSTANT)
    Q_PROPERTY(int blockingSeconds READ blockingSeconds NOTIFY changed)
    Q_PROPERTY(int protectionSeconds READ protectionSeconds NOTIFY changed)
    Q_PROPERTY(QString blockingLabel READ blockingLabel NOTIFY changed)
    Q_PROPERTY(QString protectionLabel READ protectionLabel NOTIFY changed)
    Q_PROPERTY(QString blockingPendingLine READ blockingPendingLine NOTIFY changed)
    Q_PROPERTY(QString protectionPendingLine READ protectionPendingLine NOTIFY changed)
public:
    explicit CooldownCardModel(QObject* parent = nullptr);

    // The two option lists are CONSTANT properties, so QML doesn't expect them to change while the
    // model lives.
    static QVariantList blockingOptions();
    static QVariantList protectionOptions();
    int blockingSeconds() const;
    int protectionSeconds() const;
    QString blockingLabel() const;
    QString protectionLabel() const;
    QString blockingPendingLine() const;
    QString protectionPendingLine() const;

    // Takes the id of an option, which is a length in seconds, and reports the settings' answer
    // through the screen's hint.
    Q_INVOKABLE void selectBlocking(int seconds);
    Q_INVOKABLE void selectProtection(int seconds);
};
