#pragma once

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// The winter look as the screens see it, and the view model of its settings
// card: whether the season is on (checked against the clock every minute),
// the stored switch, and the card's texts. Flipping the switch here stores it
// and tells the other process; a change made by the other process is taken
// over when its notice arrives.
class WinterTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool inSeason READ isInSeason NOTIFY inSeasonChanged)
    Q_PROPERTY(bool active READ isActive NOTIFY activeChanged)
    Q_PROPERTY(QString cardTitle READ cardTitle CONSTANT)
    Q_PROPERTY(QString cardHeadline READ cardHeadline CONSTANT)
    Q_PROPERTY(QString cardDetail READ cardDetail NOTIFY enabledChanged)
public:
    static WinterTheme& shared();
    static WinterTheme* create(QQmlEngine*, QJSEngine*);

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool isInSeason() const { return m_inSeason; }
    bool isActive() const { return m_inSeason && m_enabled; }

    QString cardTitle() const;
    QString cardHeadline() const;
    QString cardDetail() const;

    // The house picture to show now: its snowy twin while the look is active.
    Q_INVOKABLE QString seasonalHouseImageName(const QString& name) const;

    // Re-reads the switch and the season (the store changed under us, or the
    // clock was moved).
    Q_INVOKABLE void reload();

signals:
    void enabledChanged();
    void inSeasonChanged();
    void activeChanged();

private:
    WinterTheme();
    void update(bool enabled, bool inSeason);

    bool m_enabled = true;
    bool m_inSeason = false;
    QTimer m_seasonCheck;
};
