#include "DomainLists.h"
#include "PublishedLists.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace qvfilter;

namespace {

std::shared_ptr<const DomainSet> setOf(std::initializer_list<const char*> names)
{
    DomainSet::Builder builder;
    for (const char* n : names)
        builder.add(n);
    return std::make_shared<const DomainSet>(builder.build());
}

} // namespace

TEST(DomainLists, HostAndParentsAndPorts)
{
    const DomainLists lists(setOf({ "blocked.example", "ported.example:8443" }), setOf({ "file.example", "co.uk" }));
    struct Case {
        const char* host;
        uint16_t port;
        bool blocked;
    };
    const Case cases[] = {
        { "blocked.example", 443, true },
        { "a.b.blocked.example", 0, true },
        { "file.example", 80, true },
        { "notblocked.example", 443, false },
        { "example", 443, false },
        { "x.co.uk", 443, true },
        { "ported.example", 8443, true },
        { "www.ported.example", 8443, true },
        { "ported.example", 443, false },
        { "ported.example", 0, false },
        { "other.example", 8443, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(lists.isBlocked(c.host, c.port), c.blocked) << c.host << ":" << c.port;
    EXPECT_EQ(lists.ports(), std::vector<uint16_t> { 8443 });
    EXPECT_TRUE(DomainLists().empty());
}

// Readers on other threads that never pause while lists are swapped: the
// writer is not held up, every read sees one whole list (old or new), and
// nothing is freed under a reader (the sanitizer run would report it); what
// was replaced is freed once the readers pause.
TEST(PublishedLists, SwapsUnderReaders)
{
    PublishedLists published;
    std::atomic<bool> stop { false };
    std::atomic<uint64_t> reads { 0 };
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            while (!stop) {
                const auto lists = published.read();
                const bool a = lists->isBlocked("a.example");
                const bool b = lists->isBlocked("b.example");
                if (a == b && !lists->empty())
                    ADD_FAILURE() << "saw a list that was never published";
                reads.fetch_add(1);
            }
        });
    }
    for (int i = 0; i < 300; ++i)
        published.publish(std::make_shared<const DomainLists>(setOf({ i % 2 ? "a.example" : "b.example" }), nullptr));
    stop = true;
    for (auto& r : readers)
        r.join();
    EXPECT_EQ(published.generation(), 300u);
    EXPECT_GT(reads.load(), 0u);
    EXPECT_TRUE(published.read()->isBlocked("a.example"));
    published.publish(nullptr);
    EXPECT_EQ(published.retiredCount(), 0u);
    EXPECT_TRUE(published.read()->empty());
}

// A read held open keeps what it reads alive through any number of
// publications, on threads with a mark of their own and on threads beyond
// the marks there are (which are counted instead), nested reads included.
TEST(PublishedLists, OpenReadsKeepTheirListsAlive)
{
    PublishedLists published;
    published.publish(std::make_shared<const DomainLists>(setOf({ "first.example" }), nullptr));
    std::mutex mutex;
    std::condition_variable changed;
    int open = 0;
    bool done = false;
    std::atomic<int> wrong { 0 };
    std::vector<std::thread> readers;
    constexpr int kThreads = 300; // more than there are marks
    for (int t = 0; t < kThreads; ++t) {
        readers.emplace_back([&] {
            const auto outer = published.read();
            const auto inner = published.read();
            std::unique_lock lock(mutex);
            ++open;
            changed.notify_all();
            changed.wait(lock, [&] { return done; });
            if (!outer->isBlocked("first.example") || !inner->isBlocked("first.example"))
                wrong.fetch_add(1);
        });
    }
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return open == kThreads; });
    }
    for (int i = 0; i < 3; ++i)
        published.publish(std::make_shared<const DomainLists>(setOf({ "second.example" }), nullptr));
    EXPECT_EQ(published.retiredCount(), 3u) << "nothing may be freed under an open read";
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    changed.notify_all();
    for (auto& r : readers)
        r.join();
    EXPECT_EQ(wrong.load(), 0);
    published.publish(nullptr);
    EXPECT_EQ(published.retiredCount(), 0u);
}
