#pragma once

#include "../focus/FocusFixture.h"

#include "account/PastStreak.h"
#include "account/User.h"

#include <QList>

#include <optional>

// The home and progress screens over the real engine and account manager on
// a private store (local guest account), in Berlin time, with the clock
// frozen at Wednesday 4 March 2026, 12:00.
class HomeFixture : public FocusFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Signs in a local guest whose streak began at `start`.
    static User signIn(const QDateTime& start, std::optional<qint64> floor = std::nullopt,
        const QList<PastStreak>& past = {}, const std::optional<QString>& reason = std::nullopt);
    static PastStreak pastStreak(const QDateTime& start, const QDateTime& end);
};
