#pragma once

namespace platform {

// Turns SIGTERM, SIGINT and SIGHUP into an orderly QCoreApplication::quit(),
// so the work done at quit (usage and reclaimed time counted, state flushed)
// also happens when the service manager stops us or the session ends.
// Call once, after the application object exists.
void quitOnTerminationSignals();

} // namespace platform
