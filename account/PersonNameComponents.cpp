#include "PersonNameComponents.h"

#include <QStringList>

QString PersonNameComponents::formatted() const
{
    QStringList parts;
    for (const QString& part : { givenName, middleName, familyName }) {
        const QString text = part.trimmed();
        if (!text.isEmpty())
            parts.append(text);
    }
    // A nickname stands in only when the provider gave nothing else.
    if (parts.isEmpty() && !nickname.trimmed().isEmpty())
        parts.append(nickname.trimmed());
    return parts.join(QLatin1Char(' '));
}
