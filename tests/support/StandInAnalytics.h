#pragma once

#include "account/CloudAnalyticsSink.h"

namespace testsupport {

// Cloud analytics for tests of the account code: every call is dropped. A
// test that wants to watch a call derives and overrides it.
class StandInCloudAnalytics : public CloudAnalytics {
public:
    void logEvent(const QString&, const QVariantMap&) override { }
    void setUserId(const std::optional<QString>&) override { }
    void setUserProperty(const QString&, const std::optional<QString>&) override { }
};

} // namespace testsupport
