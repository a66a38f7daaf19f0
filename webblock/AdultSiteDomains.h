#pragma once

#include <QStringList>

namespace webblock {

// Well-known adult sites, blocked while adult-site protection is on in
// addition to whatever the user's own blocks name. Each entry is a
// registrable name; subdomains are covered by the filter's parent-domain
// match.
class AdultSiteDomains {
public:
    static const QStringList& all();
};

} // namespace webblock
