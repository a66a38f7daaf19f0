#pragma once

#include <QDateTime>

// Rules as a heavy user keeps them, written into the settings store the way
// the program stores them: a manual block of a blocklist of `apps` apps
// (org.example.app0 …), `schedules` schedules of ten of those apps each, and
// `quickBlocks` quick blocks of five apps and one site each, running from
// `now`. Shared by the engine's benchmarks and the agent's idle benchmark.
// With `layersOutsideBlocklist`, the schedules and quick blocks name apps of
// their own (org.example.other0 …), as when a user picks apps for them that
// the manual block does not hold: then each moment merges them into it.
struct BenchScenario {
    int apps = 1000;
    int schedules = 50;
    int quickBlocks = 100;
    bool layersOutsideBlocklist = false;

    void write(const QDateTime& now) const;
};
