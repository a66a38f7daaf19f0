#pragma once

#include <QDateTime>
#include <QString>

// Time left until `end` as "m:ss" below an hour, else "h:mm:ss" with the
// hours not wrapped at a day; "0:00" once the end has passed.
QString countdownText(const QDateTime& end, const QDateTime& now);
