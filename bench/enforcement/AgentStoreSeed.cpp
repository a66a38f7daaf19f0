// Writes a heavy user's rules into the store under $QUORVANEL_HOME before
// agent_idle_cost.sh starts the agent:
//   enforcement_agent_store_seed <apps> <schedules> <quick blocks>
#include "BenchScenario.h"

#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 || qEnvironmentVariableIsEmpty("QUORVANEL_HOME")) {
        std::fprintf(stderr, "usage: QUORVANEL_HOME=dir %s <apps> <schedules> <quick blocks>\n", argv[0]);
        return 2;
    }
    platform::UserDefaults::standard().reopen();
    BenchScenario scenario { args.at(1).toInt(), args.at(2).toInt(), args.at(3).toInt() };
    scenario.write(platform::Clock::now());
    return 0;
}
