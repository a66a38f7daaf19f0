#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// View model of the strict-mode confirmation: the chosen number of days and
// what strict mode will lock for that long. Nothing is stored until Enable.
class StrictSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int days READ days WRITE setDays NOTIFY daysChanged)
    Q_PROPERTY(QVariantList options READ options CONSTANT)
    Q_PROPERTY(QString leadLine READ leadLine NOTIFY daysChanged)
    Q_PROPERTY(QStringList detailLines READ detailLines NOTIFY daysChanged)
    Q_PROPERTY(QString enableTitle READ enableTitle NOTIFY daysChanged)
public:
    explicit StrictSheetModel(QObject* parent = nullptr);

    int days() const { return m_days; }
    void setDays(int days);
    // {value, label} for 1, 3, 7, 14 and 30 days.
    static QVariantList options();
    static QString daysLabel(int days);
    QString leadLine() const;
    QStringList detailLines() const;
    QString enableTitle() const { return QStringLiteral("Enable for ") + daysLabel(m_days); }

    // The pill grid's columns: as many as fit at 108 wide with 8 between.
    Q_INVOKABLE static int pillColumns(double width);

signals:
    void daysChanged();

private:
    int m_days = 1;
};
