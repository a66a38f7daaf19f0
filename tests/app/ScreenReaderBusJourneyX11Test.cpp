// The real program, started from a fresh home, driven the way a screen
// reader drives it: over the accessibility bus alone. This test is the
// assistive technology: it finds controls by role and name in the tree the
// program puts on the bus, presses them by their actions, types through
// their editable text and reads states, names and text back. No key, no
// pointer and nothing inside the program's process. On the way: the intro
// and its website step, a quick block of a chosen length, an app and a site
// added in the blocklist's own sheet, a daily limit and a cooldown, a named
// schedule, a passcode that locks the closed window and unlocks it, and the
// panel read and closed.
#include "AtSpiClient.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <functional>
#include <iostream>
#include <memory>

namespace {

using Client = testsupport::AtSpiClient;
using Match = std::function<bool(const QString&)>;

const QString kProgram = QStringLiteral(QUORVANEL_EXECUTABLE);
// Generous: each look walks the whole tree over the bus, on a machine that
// may be busy with other builds.
constexpr int kAppearMs = 20000;

Match named(const QString& name)
{
    return [name](const QString& n) { return n == name; };
}
Match startsWith(const QString& start)
{
    return [start](const QString& n) { return n.startsWith(start); };
}
Match containing(const QString& part)
{
    return [part](const QString& n) { return n.contains(part); };
}

class ScreenReaderBusJourneyX11Test : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        IsolatedHome::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server (run under scripts/with-session)";
        // The program joins the accessibility bus only when the bus launcher
        // already runs: asking for its address starts it.
        QString error;
        const QString address = Client::busAddress(&error);
        if (address.isEmpty())
            GTEST_SKIP() << "no accessibility bus (scripts/setup installs at-spi2-core): " << error.toStdString();
        m_client = std::make_unique<Client>(address);
        ASSERT_TRUE(m_client->connected());
    }
    void TearDown() override
    {
        for (QProcess* process : { &m_program, &m_again }) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished();
            }
        }
        testsupport::stopEnforcerAgent();
        if (HasFailure()) {
            QFile log(home() + QStringLiteral("/program.log"));
            if (log.open(QIODevice::ReadOnly))
                std::cerr << "The program's log:\n" << log.readAll().right(6000).toStdString();
        }
        m_client.reset();
        IsolatedHome::TearDown();
    }

    // A fresh user's session: an empty home, two installed apps, a screen
    // reader running before the program starts.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = testsupport::childEnvironment(home());
        const QString user = home() + QStringLiteral("/user");
        env.insert(QStringLiteral("HOME"), user);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), user + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), user + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), user + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_DATA_DIRS"), home() + QStringLiteral("/system"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        env.insert(QStringLiteral("QUORVANEL_KEYCHAIN"), QStringLiteral("file"));
        env.insert(QStringLiteral("QUORVANEL_REDUCE_MOTION"), QStringLiteral("1"));
        env.remove(QStringLiteral("QUORVANEL_SKIP_WEBSITE_SETUP"));
        return env;
    }
    bool installApp(const QString& id, const QString& name) const
    {
        const QString folder = home() + QStringLiteral("/system/applications");
        QDir().mkpath(folder);
        QFile entry(folder + QLatin1Char('/') + id + QStringLiteral(".desktop"));
        if (!entry.open(QIODevice::WriteOnly))
            return false;
        entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n").arg(name, id).toUtf8());
        return true;
    }

    // The program's shown tree, all its windows.
    QList<Client::Seen> tree() { return m_client->shownTree(m_application); }
    std::string dump() { return Client::describe(tree()).toStdString(); }

    // The first shown node that `fits`, looked for again until it comes.
    std::optional<Client::Seen> findWhere(
        const std::function<bool(const Client::Seen&)>& fits, int timeoutMs = kAppearMs)
    {
        std::optional<Client::Seen> found;
        waitFor(
            [&] {
                for (const Client::Seen& seen : tree()) {
                    if (fits(seen)) {
                        found = seen;
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        return found;
    }
    std::optional<Client::Seen> find(uint role, const Match& matches, int timeoutMs = kAppearMs)
    {
        return findWhere([&](const Client::Seen& seen) { return seen.role == role && matches(seen.name); }, timeoutMs);
    }
    bool waitFor(const std::function<bool()>& done, int timeoutMs = kAppearMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > timeoutMs)
                return false;
            QThread::msleep(50);
        }
        return true;
    }

    // Runs the default action of the first shown control with this role and
    // name, once it is shown and enabled.
    ::testing::AssertionResult press(uint role, const Match& matches, const char* what)
    {
        if (!find(role, matches))
            return ::testing::AssertionFailure() << what << " is not shown\n" << dump();
        const auto control = findWhere([&](const Client::Seen& seen) {
            return seen.role == role && matches(seen.name) && seen.has(Client::Enabled);
        });
        if (!control)
            return ::testing::AssertionFailure() << what << " stays disabled\n" << dump();
        noteUnnamedControls(what);
        if (!m_client->doAction(control->node))
            return ::testing::AssertionFailure() << what << " has no action it runs";
        return ::testing::AssertionSuccess();
    }
    // Sets the text of the first shown field whose name matches, plain or
    // hidden, as a screen reader's typing does.
    ::testing::AssertionResult type(const Match& field, const QString& text, const char* what)
    {
        const auto found = findWhere([&](const Client::Seen& seen) {
            return (seen.role == Client::Text || seen.role == Client::PasswordText) && field(seen.name);
        });
        if (!found)
            return ::testing::AssertionFailure() << what << " is not shown\n" << dump();
        if (!m_client->interfaces(found->node).contains(QStringLiteral("org.a11y.atspi.EditableText")))
            return ::testing::AssertionFailure() << what << " cannot be typed into";
        if (!m_client->setTextContents(found->node, text))
            return ::testing::AssertionFailure() << what << " refused " << text.toStdString();
        return ::testing::AssertionSuccess();
    }
    // Every control shown on the way says what it is: none is nameless or
    // named by a lone sign.
    void noteUnnamedControls(const char* before)
    {
        static const QList<uint> controls { Client::PushButton, Client::CheckBox, Client::RadioButton, Client::PageTab,
            Client::ComboBox, Client::ListItem, Client::MenuItem, Client::Text, Client::PasswordText, Client::Slider,
            Client::Dialog };
        for (const Client::Seen& seen : tree()) {
            const QString name = seen.name.trimmed();
            if (!controls.contains(seen.role) || name.size() > 1 || (name.size() == 1 && name.at(0).isDigit()))
                continue;
            const QString fault = QStringLiteral("role %1 named '%2', shown before %3")
                                      .arg(seen.role)
                                      .arg(seen.name, QLatin1String(before));
            if (!m_unnamed.contains(fault))
                m_unnamed << fault;
        }
    }
    bool stateOf(uint role, const Match& matches, Client::State state)
    {
        const auto found = find(role, matches);
        return found && found->has(state);
    }

    std::unique_ptr<Client> m_client;
    Client::Node m_application;
    QProcess m_program;
    QProcess m_again;
    QStringList m_unnamed;
};

TEST_F(ScreenReaderBusJourneyX11Test, FinishesTheIntroAndSetsUpBlockingLockAndPanelOverTheBusAlone)
{
    ASSERT_TRUE(installApp(QStringLiteral("steam"), QStringLiteral("Steam")));
    ASSERT_TRUE(installApp(QStringLiteral("chess"), QStringLiteral("Chess")));
    m_program.setProcessEnvironment(environment());
    // To a file: a pipe would be held open by the agent the program starts.
    m_program.setProcessChannelMode(QProcess::MergedChannels);
    m_program.setStandardOutputFile(home() + QStringLiteral("/program.log"));
    m_program.start(kProgram, {});
    ASSERT_TRUE(m_program.waitForStarted());
    std::optional<Client::Node> application;
    ASSERT_TRUE(waitFor([&] { return (application = m_client->applicationOf(m_program.processId())).has_value(); }))
        << "the program joins the accessibility bus";
    m_application = *application;

    const Match next = named(QStringLiteral("Continue"));
    // Each step of the intro says which it is: the next is there once it does.
    auto onStep
        = [&](int step) { return find(Client::Label, named(QStringLiteral("Step %1 of 7").arg(step))).has_value(); };

    // The intro, answered through the tree.
    ASSERT_TRUE(onStep(1)) << dump();
    ASSERT_TRUE(press(Client::CheckBox, named(QStringLiteral("Adult sites")), "the adult sites answer"));
    EXPECT_TRUE(
        waitFor([&] { return stateOf(Client::CheckBox, named(QStringLiteral("Adult sites")), Client::Checked); }));
    ASSERT_TRUE(press(Client::PushButton, next, "Continue"));

    // The slider's steps reach the answer, over the range it reports.
    ASSERT_TRUE(onStep(2)) << dump();
    const auto hours = find(Client::Slider, named(QStringLiteral("Hours a day")));
    ASSERT_TRUE(hours) << dump();
    EXPECT_EQ(m_client->value(hours->node, QStringLiteral("MinimumValue")), 0.5);
    EXPECT_EQ(m_client->value(hours->node, QStringLiteral("MaximumValue")), 12.0);
    const auto before = m_client->value(hours->node, QStringLiteral("CurrentValue"));
    ASSERT_TRUE(before.has_value());
    ASSERT_TRUE(m_client->doAction(hours->node, QStringLiteral("Increase")));
    EXPECT_TRUE(waitFor([&] { return m_client->value(hours->node, QStringLiteral("CurrentValue")) == *before + 0.5; }));
    ASSERT_TRUE(press(Client::PushButton, next, "Continue"));

    ASSERT_TRUE(onStep(3)) << dump();
    ASSERT_TRUE(press(Client::CheckBox, named(QStringLiteral("Steam")), "Steam"));
    ASSERT_TRUE(press(Client::PushButton, named(QStringLiteral("Use 1 app")), "Use 1 app"));
    ASSERT_TRUE(onStep(4)) << dump();
    ASSERT_TRUE(press(Client::PushButton, next, "Continue"));

    ASSERT_TRUE(onStep(5)) << dump();
    const Match why = startsWith(QStringLiteral("e.g."));
    ASSERT_TRUE(type(why, QStringLiteral("Sleep before midnight"), "the why"));
    EXPECT_EQ(m_client->text(find(Client::Text, why)->node), QStringLiteral("Sleep before midnight"));
    ASSERT_TRUE(press(Client::PushButton, next, "Continue"));
    ASSERT_TRUE(onStep(6)) << dump();
    ASSERT_TRUE(press(Client::RadioButton, named(QStringLiteral("YouTube")), "YouTube"));
    ASSERT_TRUE(press(Client::PushButton, next, "Continue"));
    ASSERT_TRUE(onStep(7)) << dump();
    ASSERT_TRUE(press(Client::PushButton, named(QStringLiteral("See My Protection Plan")), "the last step"));
    // The website step, left without the filter, which this computer lacks.
    ASSERT_TRUE(press(Client::PushButton, named(QStringLiteral("Continue without website blocking")),
        "the website step's way on without the filter"));

    // A quick block of a chosen length, a daily limit and a cooldown.
    ASSERT_TRUE(press(Client::PushButton, named(QStringLiteral("Start blocking")), "Start blocking"));
    ASSERT_TRUE(press(Client::PageTab, named(QStringLiteral("Rules")), "the Rules tab"));
    ASSERT_TRUE(press(Client::PageTab, named(QStringLiteral("45m")), "45 minutes"));
    EXPECT_TRUE(waitFor([&] { return stateOf(Client::PageTab, named(QStringLiteral("45m")), Client::Checked); }))
        << dump();
    // A picker is read by its label and its value.
    for (const QString& picker : { QStringLiteral("Daily limit, "), QStringLiteral("Blocking cooldown, ") }) {
        ASSERT_TRUE(press(Client::ComboBox, startsWith(picker), "a picker"));
        ASSERT_TRUE(find(Client::ListItem, [](const QString& n) { return !n.isEmpty(); })) << dump();
        // Any option other than the chosen one.
        std::optional<Client::Seen> other;
        for (const Client::Seen& seen : tree())
            if (!other && seen.role == Client::ListItem && !seen.has(Client::Selected)
                && !seen.name.endsWith(QLatin1String(", locked")))
                other = seen;
        ASSERT_TRUE(other) << dump();
        ASSERT_TRUE(m_client->doAction(other->node));
        EXPECT_TRUE(find(Client::ComboBox, named(picker + other->name))) << dump();
        ASSERT_TRUE(waitFor([&] { return !find(Client::ListItem, named(other->name), 0); })) << "the options close";
    }

    // An app and a website on the blocklist, through its own sheet.
    ASSERT_TRUE(press(Client::PageTab, named(QStringLiteral("Focus")), "the Focus tab"));
    ASSERT_TRUE(press(Client::PushButton, named(QStringLiteral("Choose apps")), "Choose apps"));
    ASSERT_TRUE(find(Client::Dialog, named(QStringLiteral("What to block")))) << dump();
    ASSERT_TRUE(press(Client::CheckBox, named(QStringLiteral("Chess")), "Chess on the blocklist"));
    EXPECT_TRUE(waitFor([&] { return stateOf(Client::CheckBox, named(QStringLiteral("Chess")), Client::Checked); }))
        << dump();
    ASSERT_TRUE(press(Client::PageTab, named(QStringLiteral("Websites")), "the Websites tab"));
    ASSERT_TRUE(type(startsWith(QStringLiteral("e.g.")), QStringLiteral("example.org"), "the website field"));
    ASSERT_TRUE(press(Client::PushButton, named(QStringLiteral("Add")), "Add"));
    EXPECT_TRUE(find(Client::Label, containing(QStringLiteral("example.org")))) << dump();
    ASSERT_TRUE(press(Client::PushButton, named(QStringLiteral("Back")), "the sheet's Back"));

    ASSERT_TRUE(press(Client::PushButton, startsWith(QStringLiteral("Start Quick Block")), "Start Quick Block"));
    // The status pill says what runs; its countdown is its description, not
    // a name that changes every second.
    const auto pill = find(Client::PushButton, named(QStringLiteral("Blocking")));
    ASSERT_TRUE(pill) << dump();
    const QString left = m_client->description(pill->node);
    const QRegularExpressionMatch countdown = QRegularExpression(QStringLiteral("^(\\d+):(\\d\\d) left$")).match(left);
    ASSERT_TRUE(countdown.hasMatch()) << left.toStdString();
    const int seconds = countdown.captured(1).toInt() * 60 + countdown.captured(2).toInt();
    EXPECT_TRUE(seconds > 40 * 60 && seconds <= 45 * 60) << "the 45 minutes chosen: " << left.toStdString();
    // Home reads what the block holds: the app and the site added above.
    EXPECT_TRUE(find(Client::PushButton, startsWith(QStringLiteral("Blocking Chess, Steam + 1 site, ")))) << dump();
    // Sites in a block without the website filter: the window offers it.
    ASSERT_TRUE(find(Client::Dialog, containing(QStringLiteral("website filter")))) << dump();
    ASSERT_TRUE(press(Client::PushButton, named(QStringLiteral("Close")), "the filter offer's Close"));
    ASSERT_TRUE(waitFor([&] { return !find(Client::Dialog, containing(QStringLiteral("website filter")), 0); }))
        << dump();

    // A named schedule with its hours and a day of its own.
    ASSERT_TRUE(press(Client::PushButton, named(QStringLiteral("Blocking")), "the status pill"));
    ASSERT_TRUE(press(Client::PageTab, named(QStringLiteral("Schedules")), "the Schedules tab"));
    ASSERT_TRUE(press(Client::PushButton, named(QStringLiteral("Create custom")), "Create custom"));
    ASSERT_TRUE(type(named(QStringLiteral("e.g. Morning Focus")), QStringLiteral("Evenings"), "the schedule's name"));
    for (const auto& [picker, hour] : { std::pair { QStringLiteral("From, "), QStringLiteral("7pm") },
             std::pair { QStringLiteral("Until, "), QStringLiteral("11pm") } }) {
        ASSERT_TRUE(press(Client::ComboBox, startsWith(picker), "an hour picker"));
        ASSERT_TRUE(press(Client::ListItem, named(hour), "an hour"));
        EXPECT_TRUE(find(Client::ComboBox, named(picker + hour))) << dump();
        ASSERT_TRUE(waitFor([&] { return !find(Client::ListItem, named(hour), 0); })) << "the hours close";
    }
    const Match saturday = named(QStringLiteral("Saturday"));
    const bool onSaturday = stateOf(Client::CheckBox, saturday, Client::Checked);
    ASSERT_TRUE(press(Client::CheckBox, saturday, "Saturday"));
    EXPECT_TRUE(waitFor([&] { return stateOf(Client::CheckBox, saturday, Client::Checked) != onSaturday; }));
    ASSERT_TRUE(press(Client::CheckBox, named(QStringLiteral("Steam")), "the schedule's app"));
    ASSERT_TRUE(press(Client::PushButton, named(QStringLiteral("Save schedule")), "Save schedule"));
    EXPECT_TRUE(find(Client::Label, named(QStringLiteral("Evenings")))) << dump();
    EXPECT_TRUE(find(Client::Label, startsWith(QStringLiteral("7pm – 11pm")))) << dump();
    ASSERT_TRUE(press(Client::PushButton, named(QStringLiteral("Home")), "Home"));

    // A passcode, typed twice into fields that never read it back.
    ASSERT_TRUE(press(Client::PageTab, named(QStringLiteral("Settings")), "Settings"));
    ASSERT_TRUE(press(Client::CheckBox, named(QStringLiteral("Passcode lock")), "Passcode lock"));
    EXPECT_TRUE(find(Client::Dialog, named(QStringLiteral("Set a passcode")))) << dump();
    for (const QString& name : { QStringLiteral("New passcode (4 digits)"), QStringLiteral("Confirm passcode") }) {
        const auto field = find(Client::PasswordText, named(name));
        ASSERT_TRUE(field) << name.toStdString() << " is a password field\n" << dump();
        ASSERT_TRUE(m_client->setTextContents(field->node, QStringLiteral("4821")));
        const QString shown = m_client->text(field->node);
        EXPECT_EQ(shown.size(), 4);
        EXPECT_FALSE(shown.contains(QLatin1Char('4')) || shown.contains(QLatin1Char('8'))) << shown.toStdString();
    }
    ASSERT_TRUE(press(Client::PushButton, named(QStringLiteral("Enable")), "Enable"));
    EXPECT_TRUE(waitFor([&] {
        return stateOf(Client::CheckBox, named(QStringLiteral("Passcode lock")), Client::Checked);
    })) << dump();

    // The panel, opened from the window where no tray shows the house, is
    // read like the window; its own button closes it.
    ASSERT_TRUE(press(Client::PushButton, named(QStringLiteral("Show panel")), "Show panel"));
    ASSERT_TRUE(find(Client::Frame, named(QStringLiteral("Quorvanel panel")))) << dump();
    EXPECT_TRUE(find(Client::Label, containing(QStringLiteral("days clean")))) << dump();
    EXPECT_TRUE(find(Client::Label, named(QStringLiteral("Block running")))) << dump();
    ASSERT_TRUE(press(Client::PushButton, named(QStringLiteral("Open App")), "the panel's Open App"));
    EXPECT_TRUE(waitFor([&] { return !find(Client::Frame, named(QStringLiteral("Quorvanel panel")), 0); })) << dump();

    // Closing the window locks it; opened again, the passcode unlocks it.
    ASSERT_TRUE(press(Client::PushButton, named(QStringLiteral("Quorvanel menu")), "the program's menu"));
    ASSERT_TRUE(press(Client::MenuItem, named(QStringLiteral("Close Window")), "Close Window"));
    ASSERT_TRUE(waitFor([&] { return tree().isEmpty(); })) << "the window closes\n" << dump();
    // Opened again from the launcher: the running program shows its window.
    m_again.setProcessEnvironment(environment());
    m_again.start(kProgram, {});
    ASSERT_TRUE(m_again.waitForFinished(30000));
    const auto unlock = find(Client::PushButton, named(QStringLiteral("Unlock")));
    ASSERT_TRUE(unlock) << dump();
    EXPECT_FALSE(unlock->has(Client::Enabled));
    // The fourth digit unlocks, as typed.
    ASSERT_TRUE(type(named(QStringLiteral("4-digit PIN")), QStringLiteral("4821"), "the PIN field"));
    ASSERT_TRUE(waitFor([&] { return !find(Client::PushButton, named(QStringLiteral("Unlock")), 0); })) << dump();

    // Quitting from the same menu ends the program.
    ASSERT_TRUE(press(Client::PushButton, named(QStringLiteral("Quorvanel menu")), "the program's menu"));
    ASSERT_TRUE(press(Client::MenuItem, named(QStringLiteral("Quit Quorvanel")), "Quit Quorvanel"));
    EXPECT_TRUE(m_program.waitForFinished(30000));
    EXPECT_TRUE(m_unnamed.isEmpty()) << m_unnamed.join(QLatin1Char('\n')).toStdString();
}

} // namespace
