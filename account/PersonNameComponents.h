#pragma once

#include <QString>

// The parts of a person's name as an identity provider returns them (Apple
// sends the name only on the first sign-in of an Apple ID).
class PersonNameComponents {
public:
    QString namePrefix;
    QString givenName;
    QString middleName;
    QString familyName;
    QString nameSuffix;
    QString nickname;

    // The name as one line in the usual reading order ("Jane Q Doe"); empty
    // when no part is given.
    QString formatted() const;

    bool operator==(const PersonNameComponents&) const = default;
};
