#pragma once

#include "account/AnalyticsConfig.h"
#include "account/OnboardingAnswers.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

class ProductAnalyticsClient;

// The product-analytics reporter: start-up, events with super and person
// properties, screen views, identification, flushing, and the fixed events of
// the first run, of blocking and of quitting. Static state, main thread only.
// Calls never fail and never block; until setup() found a configuration (and
// always in the enforcer agent, the hosts helper and development runs) they
// only write log lines.
class MacPostHog {
public:
    static inline const QString kFirstOpenTrackedKey = QStringLiteral("mac.posthog.firstOpenTracked.v1");
    static inline const QString kFirstBlockTrackedKey = QStringLiteral("mac.posthog.firstBlockTracked.v1");
    // Public capture keys of the analytics service begin with this prefix;
    // anything else is a placeholder and sends nothing.
    static constexpr const char* kProjectKeyPrefix = "phc_";
    static constexpr int kTotalOnboardingSteps = 7;

    // Start-up, once per process, after the cloud clients are configured.
    static void setup();
    // The same with a given configuration and debug-log decision.
    static void setup(const std::optional<AnalyticsConfig>& config, bool debugLogMode);

    static void capture(
        const QString& event, const QVariantMap& properties = {}, const QVariantMap& personProperties = {});
    static void screen(const QString& name, const QVariantMap& properties = {});
    static void identify(const QString& distinctId, const std::optional<QString>& email);

    static void trackQuit(bool introCompleted);
    static void trackBlockStarted(const QString& blockType, std::optional<int> minutes, int apps);
    static void trackOnboardingStarted();
    static void trackOnboardingStep(int index, const QString& direction);
    static void trackOnboardingCompleted(const OnboardingAnswers& draft);

    static bool isConfigured();
    static QVariantMap superProperties();
    static QString installSource();
    static QString installSource(const QString& executablePath);
    static bool isDebugLogMode();
    static QString onboardingScreenName(int index);

    // The client in use; nothing while unconfigured.
    static ProductAnalyticsClient* client();
    // Forgets all reporter state of this process (tests start each case fresh).
    static void resetForTesting();
    // Shortens the delayed flushes (2, 6 and 15 seconds) by this factor.
    static void setFlushDelayScaleForTesting(double scale);

private:
    static void flushSoon();
    static void flushNow(int delaySeconds);
};
