#pragma once

#include "FocusCardModel.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// View model of the Rules tab's daily-limit card: the length picker with the
// rows the rules would refuse marked locked, today's use against the limit,
// and the limited apps. Every change goes through the focus settings.
class DailyLimitCardModel : public FocusCardModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(bool reached READ reached NOTIFY changed)
    Q_PROPERTY(bool locked READ locked NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QVariantList options READ options NOTIFY changed)
    Q_PROPERTY(int selectedId READ selectedId NOTIFY changed)
    Q_PROPERTY(QString pickerLabel READ pickerLabel NOTIFY changed)
    Q_PROPERTY(QString topActionTitle READ topActionTitle NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString usageText READ usageText NOTIFY changed)
    Q_PROPERTY(QString tagText READ tagText NOTIFY changed)
    Q_PROPERTY(QVariantList apps READ apps NOTIFY changed)
    Q_PROPERTY(QString appsText READ appsText NOTIFY changed)
    Q_PROPERTY(QString appsButtonText READ appsButtonText NOTIFY changed)
    Q_PROPERTY(bool appsLocked READ appsLocked NOTIFY changed)
public:
    explicit DailyLimitCardModel(QObject* parent = nullptr);

    bool enabled() const;
    bool reached() const;
    // While locked the limit can only be lowered.
    bool locked() const;
    QString subtitle() const;
    // {id, label, isLocked}: "Off" then the ten lengths.
    QVariantList options() const;
    int selectedId() const;
    QString pickerLabel() const;
    // "Cancel tomorrow's change" while a change waits and nothing is locked.
    QString topActionTitle() const;
    double progress() const;
    QString usageText() const;
    QString tagText() const;
    QVariantList apps() const;
    QString appsText() const;
    QString appsButtonText() const;
    bool appsLocked() const;

    // "12m / 30 min used today", or "Daily limit reached".
    static QString usageText(double usedSeconds, bool reached, const QString& shortLabel);
    // The bar's width: at least `minimum` above 0, never past the track.
    Q_INVOKABLE static double fillWidth(double trackWidth, double progress, double minimum = 8);

    Q_INVOKABLE void selectDailyLimit(int id);
    Q_INVOKABLE void cancelTomorrowsChange();
    Q_INVOKABLE void showDailyLimitApps();

private:
    bool showsLimit() const;
    QString shortLabel() const;
    void showAnswer(const std::optional<QString>& answer, bool alert);
};
