#pragma once

#include "account/AnalyticsConfig.h"
#include "account/MacPostHog.h"

#include <QString>
#include <QUrl>

namespace accounttest {

// The product analytics reporter from scratch, sending to a fake service at
// `baseUrl` with its flush delays a hundredth of the real ones.
inline void reportProductAnalyticsTo(const QString& baseUrl)
{
    MacPostHog::resetForTesting();
    MacPostHog::setFlushDelayScaleForTesting(0.01);
    AnalyticsConfig config;
    config.projectKey = QStringLiteral("phc_test");
    config.host = QUrl(baseUrl);
    MacPostHog::setup(config, false);
}

} // namespace accounttest
