#pragma once

#include "account/MacAppState.h"
#include "account/MacOnboardingDraft.h"

#include <QtQml/qqml.h>

// The account objects the flow hands to QML, known there by their
// properties; QML never creates them.
struct OnboardingDraftQmlType {
    Q_GADGET
    QML_FOREIGN(MacOnboardingDraft)
    QML_ANONYMOUS
};

struct AppStateQmlType {
    Q_GADGET
    QML_FOREIGN(MacAppState)
    QML_ANONYMOUS
};
