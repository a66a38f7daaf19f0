#pragma once

#include "platform/EnforcerProcess.h"
#include "platform/ServiceManagement.h"

#include <QString>

#include <functional>
#include <optional>

namespace enforcement {

// Whether the window must warn that the background blocker will not keep
// app blocks going after the user quits (its start entry is off, or the
// agent itself could not start), and the card's texts.
class EnforcerOffWarning {
public:
    struct Inputs {
        std::function<platform::ServiceManagement::Status()> status = platform::ServiceManagement::agentStatus;
        bool developmentRun = false;
        bool needsEnforcerAgent = false; // focus settings: strict mode, quick block, hold, limit, schedule
        bool shouldBeActive = false; // the protection engine blocks something now
        // Why the last agent could not start, as it left it.
        std::function<std::optional<QString>()> agentFailure = platform::EnforcerProcess::readAgentFailure;
        std::function<bool()> agentAlive = platform::EnforcerProcess::isEnforcerAlive;
    };

    // The warning for the current state (the development-run test is the
    // program's own), none when there is nothing to warn about.
    static std::optional<QString> enforcerLoginItemWarning(bool needsEnforcerAgent, bool shouldBeActive);
    static std::optional<QString> enforcerLoginItemWarning(const Inputs& inputs);

    // The card's first button: the user's own choice to have the agent back,
    // so a unit they masked or an entry they hid is allowed again. The error
    // text, none when done.
    static std::optional<QString> turnBlockerOn();
    // What starts the agent here, as the texts name it.
    static QString agentEntryName();

    static QString requiresApprovalText();
    static QString turnedOffText();
    static QString agentFailedText(const QString& cause);
    static QString eyebrowText();
    static QString titleText();
    static QString turnOnButtonText();
    static QString closeButtonText();
};

} // namespace enforcement
