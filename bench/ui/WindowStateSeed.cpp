// Puts the store under $QUORVANEL_HOME where window_motion_cost.sh needs it
// before it starts the program:
//   ui_window_state_seed home        the introduction done: the window opens on Home
//   ui_window_state_seed onboarding  a new user: the window opens on the introduction
// and, with a second word, the winter switch: `on` or `off`.
#include "account/MacAppState.h"
#include "engine/WinterSeason.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool known = args.size() >= 2 && (args.at(1) == u"home" || args.at(1) == u"onboarding");
    if (!known || args.size() > 3 || qEnvironmentVariableIsEmpty("QUORVANEL_HOME")) {
        std::fprintf(stderr, "usage: QUORVANEL_HOME=dir %s home|onboarding [on|off]\n", argv[0]);
        return 2;
    }
    auto& defaults = platform::UserDefaults::standard();
    defaults.reopen();
    defaults.setBool(MacAppState::kIntroCompletedKey, args.at(1) == u"home");
    if (args.size() == 3)
        defaults.setBool(kWinterThemeKey, args.at(2) == u"on");
    return 0;
}
