#pragma once

#include "account/User.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The month calendar of the progress screen: a Monday-first grid of one
// month with clean and missed days marked from the user's streaks. Pages
// back freely and forward up to the current month. Reads only.
class ProgressCalendarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the progress screen's model")
    Q_PROPERTY(int monthOffset READ monthOffset NOTIFY changed)
    Q_PROPERTY(QString monthTitle READ monthTitle NOTIFY changed)
    Q_PROPERTY(QVariantList cells READ cells NOTIFY changed)
    Q_PROPERTY(bool canShowNext READ canShowNext NOTIFY changed)
public:
    enum class Mark { None, Clean, Missed };

    explicit ProgressCalendarModel(QObject* parent = nullptr);

    void setUser(const std::optional<User>& user);
    void setNow(const QDateTime& now);

    int monthOffset() const { return m_monthOffset; }
    bool canShowNext() const { return m_monthOffset < 0; }
    // The first day of the shown month.
    QDate displayedMonth() const;
    QString monthTitle() const;
    // The grid: leading blanks (absent dates) then every day of the month.
    QList<std::optional<QDate>> dayCells() const;
    QVariantList cells() const;

    // Empty cells before the 1st of a month whose 1st is `dayOfWeek`
    // (1 = Monday … 7 = Sunday): 0 for Monday up to 6 for Sunday.
    static int leadingBlanks(int dayOfWeek);
    // The mark of a day not after `today`; missed wins over clean.
    static Mark dayMark(const std::optional<User>& user, const QDate& day, const QDate& today);
    static QString accessibilityLabel(const QDate& day, Mark mark);

    Q_INVOKABLE void showPreviousMonth();
    Q_INVOKABLE void showNextMonth();

signals:
    void changed();

private:
    std::optional<User> m_user;
    QDateTime m_now;
    int m_monthOffset = 0;
};
