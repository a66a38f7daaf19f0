// Notices changes of the domain files and has them read again on a thread
// of its own, so no flow waits while a big list is parsed. It watches the
// files' folders with inotify (a list is usually replaced by a rename) and
// waits until a burst of changes has settled before asking for a reload:
// a file rewritten every fraction of a second is read at most every
// kMaxDelay. Once a second it also asks anyway; the reload itself compares
// the files' stamps, so that costs a stat, and it covers a folder that did
// not exist yet and a change of console user (another path).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace qvfilter {

class DomainFileWatcher {
public:
    using PathsFunction = std::function<std::vector<std::string>()>;
    using ReloadFunction = std::function<void()>;

    static constexpr std::chrono::milliseconds kQuietTime { 100 };
    static constexpr std::chrono::milliseconds kMaxDelay { 1000 };

    DomainFileWatcher(PathsFunction paths, ReloadFunction reload);
    ~DomainFileWatcher();
    DomainFileWatcher(const DomainFileWatcher&) = delete;
    DomainFileWatcher& operator=(const DomainFileWatcher&) = delete;

    void start();
    void stop();

private:
    void run();
    void watchFolders(const std::vector<std::string>& paths);

    PathsFunction m_paths;
    ReloadFunction m_reload;
    int m_inotifyFd = -1;
    int m_stopFd = -1;
    std::vector<int> m_watches;
    std::vector<std::string> m_watchedPaths;
    std::thread m_thread;
};

} // namespace qvfilter
