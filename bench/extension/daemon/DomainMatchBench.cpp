// Cost of a decision against a large domain list, and what the list costs
// in memory. Targets (1,000,000 domains): a whole decision on a four-label
// host in at most 100 ns with warm caches and 150 ns with cold ones, at most
// 30 bytes a domain, and a reload (text to set in use) in at most 150 ms
// with a peak of at most 1.5 times the finished set. What a list change
// costs the running daemon, end to end, is list_change.sh's to measure.
#include "DomainSet.h"
#include "FilterDataProvider.h"
#include "FilterHold.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <malloc.h>
#include <random>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace qvfilter;

namespace {

constexpr size_t kDomains = 1'000'000;

// Registrable names like the ones a block list holds: a 5 to 14 letter
// label and a common top-level domain.
std::vector<std::string> makeDomains(size_t count, uint32_t seed)
{
    static const char* const tlds[] = { "com", "net", "org", "xxx", "io", "de", "co.uk", "tv" };
    std::mt19937 random(seed);
    std::vector<std::string> out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        std::string name;
        const int length = 5 + static_cast<int>(random() % 10);
        for (int j = 0; j < length; ++j)
            name += static_cast<char>('a' + random() % 26);
        name += '.';
        name += tlds[random() % 8];
        out.push_back(std::move(name));
    }
    return out;
}

size_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    size_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

std::string domainText(const std::vector<std::string>& domains)
{
    std::string text;
    for (const auto& d : domains)
        text += d + "\n";
    return text;
}

// Hosts to decide on: a quarter are sub-domains of listed names, the rest
// three-label names that are not listed (each costs two lookups).
std::vector<std::string> makeHosts(const std::vector<std::string>& listed)
{
    const auto unlisted = makeDomains(4096, 99);
    std::vector<std::string> hosts;
    for (size_t i = 0; i < 4096; ++i)
        hosts.push_back(i % 4 == 0 ? "www." + listed[(i * 7919) % listed.size()] : "cdn." + unlisted[i]);
    return hosts;
}

// Four-label hosts ("a.b.<name>.<tld>"): a quarter under listed names.
std::vector<std::string> makeFourLabelHosts(const std::vector<std::string>& listed, size_t count, uint32_t seed)
{
    const auto unlisted = makeDomains(count, seed);
    std::vector<std::string> hosts;
    hosts.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const std::string& base = i % 4 == 0 ? listed[(i * 7919) % listed.size()] : unlisted[i];
        hosts.push_back("img" + std::to_string(i % 10) + ".cdn." + base);
    }
    return hosts;
}

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
size_t statusBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    const std::string prefix = std::string(field) + ":";
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::stoull(line.substr(prefix.size())) * 1024;
    }
    return 0;
}

// Anonymous memory of this process on huge pages, in MB: the set asks for
// them, and a lookup that gets small pages instead pays a page walk (in a
// virtual machine, a long one) on most misses. When memory is fragmented
// the kernel falls back to small pages, which moves the decision figures
// a lot between runs.
double hugePageMegabytes()
{
    std::ifstream rollup("/proc/self/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line)) {
        if (line.rfind("AnonHugePages:", 0) == 0)
            return static_cast<double>(std::stoull(line.substr(14))) / 1024;
    }
    return 0;
}

double cpuSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// What one reload cost, measured in a child process of its own.
struct ReloadCost {
    double cpuSeconds = 0;
    double wallSeconds = 0;
    size_t peakBytes = 0; // the most the reload added at once
    size_t residentBytes = 0; // what it added once done: the set in use
    bool ok = false;
};

// Runs `reload` in a forked child, whose memory high-water mark is reset
// just before, so the kernel itself records the peak (no sampling that can
// miss it). The child starts with the parent's memory, so what was in memory
// before (such as the list's text) is not counted.
template <typename Reload> ReloadCost measureInChild(Reload reload)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        ReloadCost cost;
        // Heap pages freed earlier but still resident would hide what the
        // reload allocates: given back first.
        ::malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const size_t before = statusBytes("VmRSS");
        const double cpuBefore = cpuSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        reload();
        cost.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        cost.cpuSeconds = cpuSeconds() - cpuBefore;
        const size_t peak = std::max(statusBytes("VmHWM"), statusBytes("VmRSS"));
        const size_t after = statusBytes("VmRSS");
        cost.peakBytes = peak > before ? peak - before : 0;
        cost.residentBytes = after > before ? after - before : 0;
        cost.ok = before > 0;
        const ssize_t written = ::write(fds[1], &cost, sizeof cost);
        ::_exit(written == static_cast<ssize_t>(sizeof cost) ? 0 : 1);
    }
    ::close(fds[1]);
    ReloadCost cost;
    if (child < 0 || ::read(fds[0], &cost, sizeof cost) != static_cast<ssize_t>(sizeof cost))
        cost = {};
    ::close(fds[0]);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    return cost;
}

} // namespace

static void BM_DomainSetBuildMillion(benchmark::State& state)
{
    const auto domains = makeDomains(kDomains, 1);
    size_t bytes = 0;
    size_t resident = 0;
    double nameBytes = 0;
    for (const auto& d : domains)
        nameBytes += static_cast<double>(d.size());
    for (auto _ : state) {
        const size_t before = residentBytes();
        DomainSet set;
        {
            DomainSet::Builder builder;
            for (const auto& d : domains)
                builder.add(d);
            set = builder.build();
        }
        const size_t after = residentBytes();
        resident = after > before ? after - before : 0;
        bytes = set.memoryBytes();
        benchmark::DoNotOptimize(set.size());
    }
    state.counters["bytes_per_domain"] = static_cast<double>(bytes) / kDomains;
    state.counters["resident_bytes_per_domain"] = static_cast<double>(resident) / kDomains;
    state.counters["mean_name_length"] = nameBytes / kDomains;
}
BENCHMARK(BM_DomainSetBuildMillion)->Unit(benchmark::kMillisecond)->Iterations(2);

// One lookup of a registrable name, half of them listed.
static void BM_DomainSetContainsMillion(benchmark::State& state)
{
    const auto domains = makeDomains(kDomains, 1);
    DomainSet::Builder builder;
    for (const auto& d : domains)
        builder.add(d);
    const DomainSet set = builder.build();
    const auto unlisted = makeDomains(4096, 99);
    std::vector<std::string> names;
    for (size_t i = 0; i < 4096; ++i)
        names.push_back(i % 2 ? domains[(i * 7919) % domains.size()] : unlisted[i]);
    size_t i = 0;
    size_t found = 0;
    for (auto _ : state)
        found += set.contains(names[i++ & 4095]);
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_DomainSetContainsMillion)->Unit(benchmark::kNanosecond);

// A whole host decision: the host and each parent domain looked up.
static void BM_IsBlockedMillion(benchmark::State& state)
{
    const auto domains = makeDomains(kDomains, 1);
    const std::string text = domainText(domains);
    FilterDataProvider provider({});
    provider.setConfiguredDomainsText(text);
    const auto hosts = makeHosts(domains);
    size_t i = 0;
    size_t blocked = 0;
    for (auto _ : state) {
        blocked += provider.isBlocked(hosts[i++ & 4095]);
    }
    benchmark::DoNotOptimize(blocked);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_IsBlockedMillion)->Unit(benchmark::kNanosecond);

// Decisions on four-label hosts (a quarter under listed names), `hostCount`
// of them (a power of two) cycled.
static void decideCycledHosts(benchmark::State& state, size_t listed, size_t hostCount)
{
    const auto domains = makeDomains(listed, 1);
    FilterDataProvider provider({});
    provider.setConfiguredDomainsText(domainText(domains));
    const auto hosts = makeFourLabelHosts(domains, hostCount, 99);
    size_t i = 0;
    size_t blocked = 0;
    for (auto _ : state)
        blocked += provider.isBlocked(hosts[i++ & (hostCount - 1)]);
    benchmark::DoNotOptimize(blocked);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["huge_page_MB"] = hugePageMegabytes();
}

// The whole-host decision on four-label hosts, 4,096 of them cycled (warm
// caches).
static void BM_IsBlockedFourLabelWarm(benchmark::State& state) { decideCycledHosts(state, kDomains, 4096); }
BENCHMARK(BM_IsBlockedFourLabelWarm)->Unit(benchmark::kNanosecond);

// The decision's own work: 1,024 names and 256 hosts, all in the nearest
// caches. Noise-free under cachegrind (decision_instructions.sh): its
// instructions and mispredicted branches per decision.
static void BM_IsBlockedFourLabelCached(benchmark::State& state) { decideCycledHosts(state, 1024, 256); }
BENCHMARK(BM_IsBlockedFourLabelCached)->Unit(benchmark::kNanosecond);
// Fixed counts, for counting the instructions of the difference.
BENCHMARK(BM_IsBlockedFourLabelCached)->Unit(benchmark::kNanosecond)->Iterations(1000);
BENCHMARK(BM_IsBlockedFourLabelCached)->Unit(benchmark::kNanosecond)->Iterations(201000);

// The same with a million different hosts, each decided once a pass: the
// table slots and names a decision needs are not in any cache. The host's
// own bytes are, as in the daemon, where the host was just read from the
// packet: they are fetched a few decisions ahead.
static void BM_IsBlockedFourLabelCold(benchmark::State& state)
{
    const auto domains = makeDomains(kDomains, 1);
    FilterDataProvider provider({});
    provider.setConfiguredDomainsText(domainText(domains));
    const auto hosts = makeFourLabelHosts(domains, kDomains, 98);
    size_t i = 0;
    size_t blocked = 0;
    for (auto _ : state) {
        __builtin_prefetch(hosts[(i + 8) % hosts.size()].data());
        blocked += provider.isBlocked(hosts[i]);
        if (++i == hosts.size())
            i = 0;
    }
    benchmark::DoNotOptimize(blocked);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["huge_page_MB"] = hugePageMegabytes();
}
BENCHMARK(BM_IsBlockedFourLabelCold)->Unit(benchmark::kNanosecond)->Iterations(kDomains);

// A reload of a million-name list: the text parsed into a new set that is
// then put in use. Timed by the reload's CPU time (the wall time on a shared
// machine measures the other processes too); the peak is the memory the
// reload added at its highest over the finished set's size.
//
// Each reload is timed and measured in a child of its own; `makeProvider`
// returns a provider that outlives the measurement (the child's exit frees
// it), so the set is still resident when the child measures what the reload
// left behind.
template <typename MakeProvider> void runReloads(benchmark::State& state, MakeProvider makeProvider)
{
    ReloadCost cost;
    for (auto _ : state) {
        cost = measureInChild(makeProvider);
        if (!cost.ok) {
            state.SkipWithError("the measuring child failed");
            break;
        }
        state.SetIterationTime(cost.cpuSeconds);
    }
    state.counters["wall_ms"] = cost.wallSeconds * 1e3;
    state.counters["set_resident_MB"] = static_cast<double>(cost.residentBytes) / 1e6;
    state.counters["peak_MB"] = static_cast<double>(cost.peakBytes) / 1e6;
    state.counters["peak_over_set"]
        = static_cast<double>(cost.peakBytes) / static_cast<double>(std::max<size_t>(cost.residentBytes, 1));
}

static void BM_ReloadMillion(benchmark::State& state)
{
    const std::string text = domainText(makeDomains(kDomains, 1));
    runReloads(state, [&] {
        auto* provider = new FilterDataProvider({});
        provider->setConfiguredDomainsText(text);
    });
}
BENCHMARK(BM_ReloadMillion)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The same from the domain file, as the daemon reloads it when the file
// changes: the file's bytes are read, checked and parsed.
static void BM_ReloadFileMillion(benchmark::State& state)
{
    char dir[] = "/tmp/qv-reload-XXXXXX";
    if (!::mkdtemp(dir)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = std::string(dir) + "/domains.txt";
    std::ofstream(path) << domainText(makeDomains(kDomains, 1));
    runReloads(state, [&] {
        auto* provider = new FilterDataProvider([&] {
            return std::vector<FilterDataProvider::ListPlace> { { path, { ::getuid() } } };
        });
        provider->reloadLists(true);
    });
    ::unlink(path.c_str());
    ::rmdir(dir);
}
BENCHMARK(BM_ReloadFileMillion)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// What a save of a changed million-name list costs while a block holds the
// list and adult-site protection holds 100 of its names: the check that the
// save drops no listed name and no held one, then the list put in use.
// Timed by the process's CPU time.
static void BM_HeldListSaveMillion(benchmark::State& state)
{
    const auto domains = makeDomains(kDomains, 1);
    const std::string text = domainText(domains);
    FilterHold hold;
    hold.listUntil = 4e9;
    hold.adult = true;
    std::string held;
    for (size_t i = 0; i < 100; ++i)
        held += domains[i * 9973] + "\n";
    hold.setHeldNames(held);
    FilterDataProvider provider({});
    provider.setConfiguredDomainsText(text);
    size_t round = 0;
    std::string next = text;
    for (auto _ : state) {
        // Each save adds a name, as a held list only grows.
        next += "added-" + std::to_string(++round) + ".example\n";
        timespec start {};
        timespec end {};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
        const double now = 2e9;
        const bool drops = provider.dropsConfiguredNames(next);
        const std::string refusal = hold.refuseSave(now, true, next, drops);
        provider.setConfiguredDomainsText(next);
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
        if (!refusal.empty()) {
            state.SkipWithError(refusal.c_str());
            break;
        }
        state.SetIterationTime(static_cast<double>(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) * 1e-9);
    }
}
BENCHMARK(BM_HeldListSaveMillion)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// A whole TLS flow decision: new flow, then its ClientHello read and matched
// (a host that is not listed, so no log line is written per flow).
static void BM_TlsFlowDecisionMillion(benchmark::State& state)
{
    const auto domains = makeDomains(kDomains, 1);
    FilterDataProvider provider({});
    provider.setConfiguredDomainsText(domainText(domains));
    // A minimal ClientHello naming a listed host's sub-domain.
    const std::string name = "www.not-listed-host.example";
    std::vector<uint8_t> ext = { 0, 0, 0, static_cast<uint8_t>(name.size() + 5), 0,
        static_cast<uint8_t>(name.size() + 3), 0, 0, static_cast<uint8_t>(name.size()) };
    ext.insert(ext.end(), name.begin(), name.end());
    std::vector<uint8_t> body = { 3, 3 };
    body.insert(body.end(), 32, 7);
    body.insert(body.end(), { 0, 0, 2, 0x13, 0x01, 1, 0, 0, static_cast<uint8_t>(ext.size()) });
    body.insert(body.end(), ext.begin(), ext.end());
    std::vector<uint8_t> hello = { 1, 0, 0, static_cast<uint8_t>(body.size()) };
    hello.insert(hello.end(), body.begin(), body.end());
    std::vector<uint8_t> record = { 22, 3, 1, 0, static_cast<uint8_t>(hello.size()) };
    record.insert(record.end(), hello.begin(), hello.end());

    FilterFlow flow;
    flow.endpointHostname = "203.0.113.7";
    flow.endpointPort = "443";
    uint64_t id = 1;
    size_t allowed = 0;
    for (auto _ : state) {
        flow.identifier = id++;
        provider.handleNewFlow(flow);
        allowed += provider.handleOutboundData(flow, 0, record) == DataVerdict::allow;
    }
    if (allowed != static_cast<size_t>(state.iterations()) || !provider.isBlocked(domains[12345]))
        state.SkipWithError("unexpected verdicts");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_TlsFlowDecisionMillion)->Unit(benchmark::kNanosecond);

// One read of memory that is in no cache (a chain of dependent reads over
// 256 MB, huge pages asked for as the set does): the floor under a cold
// decision, which waits for memory about once. On an idle machine about
// 100 ns; other processes' memory traffic raises it.
static void BM_MemoryLatency(benchmark::State& state)
{
    constexpr size_t kBytes = size_t { 256 } << 20;
    constexpr size_t kLines = kBytes / 64;
    void* mapping = ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        state.SkipWithError("no memory");
        return;
    }
    ::madvise(mapping, kBytes, MADV_HUGEPAGE);
    auto* lines = static_cast<char*>(mapping);
    std::vector<uint32_t> order(kLines);
    for (size_t i = 0; i < kLines; ++i)
        order[i] = static_cast<uint32_t>(i);
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (size_t i = 0; i < kLines; ++i) {
        const uint64_t next = uint64_t { order[(i + 1) % kLines] } * 64;
        std::memcpy(lines + uint64_t { order[i] } * 64, &next, 8);
    }
    uint64_t at = uint64_t { order[0] } * 64;
    for (auto _ : state) {
        std::memcpy(&at, lines + at, 8);
        benchmark::DoNotOptimize(at);
    }
    ::munmap(mapping, kBytes);
}
BENCHMARK(BM_MemoryLatency)->Unit(benchmark::kNanosecond)->Iterations(kDomains);

// A chain of 1000 dependent 64-bit multiplies: 3000 cycles on an idle core
// (1.5 us at 2 GHz). Shows how much a busy machine inflates the numbers above.
static void BM_CpuCalibration(benchmark::State& state)
{
    uint64_t x = 0x9E3779B97F4A7C15ULL;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i)
            x = x * 0xD6E8FEB86659FD93ULL + 1;
        benchmark::DoNotOptimize(x);
    }
}
BENCHMARK(BM_CpuCalibration)->Unit(benchmark::kNanosecond);

BENCHMARK_MAIN();
