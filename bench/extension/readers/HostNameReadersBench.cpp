// Nanoseconds per server-name read of our readers beside nDPI's dissectors,
// on the same packets in the same run; prints the ratios at the end.
#include "HostNameReaders.h"
#include "NdpiSniffer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>

using namespace qvfilter;

namespace {

// Returns a fixture's bytes: files not ending in .hex as they are, .hex files decoded from text. A
// missing file throws, which stops the run before anything is timed.
Bytes readFixture(const std::string& name)
{
    std::ifstream in(std::string(QV_READERS_FIXTURE_DIR) + "/" + name, std::ios::binary);
    if (!in)
        throw std::runtime_error("missing fixture " + name);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!name.ends_with(".hex"))
        return Bytes(text.begin(), text.end());
    Bytes out;
    // Holds the first digit of a pair until the second arrives; -1 means none is waiting. A lone
    // last digit adds no byte.
    int high = -1;
    for (char c : text) {
        // Digits must be lowercase; other characters, such as spaces and line breaks, give -1 and
        // are skipped.
        const int value = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
        if (value < 0)
            continue;
        if (high < 0) {
            high = value;
        } else {
            // For "c3", high is 12 and value is 3, so the byte is 12 * 16 + 3 = 195.
            out.push_back(uint8_t((high << 4) | value));
            high = -1;
        }
    }
    return out;
}

struct Sample {
    const char* name;
    Bytes payload;
    bool tcp;
};

// Loaded on the first call and constant from then on, so the element addresses given to the
// registered benchmarks stay valid until exit.
const std::vector<Sample>& samples()
{
    static const std::vector<Sample> all = {
        { "tls_openssl", readFixture("openssl-s_client-client-hello.bin"), true },
        { "tls_curl", readFixture("curl-client-hello.bin"), true },
        { "tls_gnutls", readFixture("gnutls-cli-client-hello.bin"), true },
        { "quic_v1_rfc9001", readFixture("rfc9001-client-initial.hex"), false },
    };
    return all;
}

// One detector for the whole run. main's comparison loop calls it first, so its costly set-up is
// over before timing begins.
NdpiSniffer& ndpi()
{
    static NdpiSniffer sniffer;
    return sniffer;
}

// Gives both kinds of reader the same result form, an empty string for no name, so main can
// compare it with nDPI's answer.
std::string ours(const Sample& sample)
{
    if (sample.tcp) {
        const SniffResult result = tlsServerName(sample.payload);
        return result.isFound() ? result.host : std::string();
    }
    return quicInitialServerName(sample.payload).value_or("");
}

// DoNotOptimize keeps the compiler from dropping a read whose result is otherwise unused.
void oursBench(benchmark::State& state, const Sample* sample)
{
    for (auto _ : state) {
        if (sample->tcp)
            benchmark::DoNotOptimize(tlsServerName(sample->payload));
        else
            benchmark::DoNotOptimize(quicInitialServerName(sample->payload));
    }
}

void ndpiBench(benchmark::State& state, const Sample* sample)
{
    // Built once outside the loop, so the time covers serverName() alone, including its reset and
    // release of the flow.
    const auto packet = NdpiSniffer::ipv4Packet(sample->tcp, sample->payload);
    for (auto _ : state)
        benchmark::DoNotOptimize(ndpi().serverName(packet));
}

// Keeps the time per iteration of every run for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // The median of the repetitions where there are several (this machine's
    // timings vary from run to run), else the single run.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // With five repetitions the individual runs report repetitions == 5 and are passed
            // over; the "median" aggregate is stored instead.
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            // The key is the name given at registration, such as "ours/tls_curl", which main uses
            // to look the time up. Times arrive in the run's own unit and are brought to
            // nanoseconds: 1.5 us becomes 1500.
            if (single || median)
                m_nanoseconds[run.run_name.function_name] = run.GetAdjustedRealTime() * multiplier(run.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    const std::map<std::string, double>& nanoseconds() const { return m_nanoseconds; }

private:
    static double multiplier(benchmark::TimeUnit unit)
    {
        switch (unit) {
        case benchmark::kSecond:
            return 1e9;
        case benchmark::kMillisecond:
            return 1e6;
        case benchmark::kMicrosecond:
            return 1e3;
        default:
            return 1.0;
        }
    }
    std::map<std::string, double> m_nanoseconds;
};

} // namespace

int main(int argc, char** argv)
{
    // Five repetitions unless told otherwise; the ratios use their medians.
    std::vector<char*> args(argv, argv + argc);
    // args will hold a pointer into this string, so it has to live at least until Initialize has
    // parsed the flags.
    std::string repetitions = "--benchmark_repetitions=5";
    bool repetitionsGiven = false;
    for (int i = 1; i < argc; ++i)
        repetitionsGiven = repetitionsGiven || std::string(argv[i]).starts_with("--benchmark_repetitions");
    if (!repetitionsGiven)
        args.push_back(repetitions.data());
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    int mismatches = 0;
    for (const Sample& sample : samples()) {
        const std::string mine = ours(sample);
        const std::string theirs = ndpi().serverName(NdpiSniffer::ipv4Packet(sample.tcp, sample.payload));
        std::printf("%-18s ours: %-22s nDPI: %s\n", sample.name, mine.c_str(), theirs.c_str());
        // No name from our reader counts as a mismatch even when nDPI finds none either.
        if (mine.empty() || mine != theirs)
            ++mismatches;
        // The "ours/" and "ndpi/" prefixes pair the two timings of one sample; the ratio table
        // rebuilds the same names.
        benchmark::RegisterBenchmark((std::string("ours/") + sample.name).c_str(), oursBench, &sample);
        benchmark::RegisterBenchmark((std::string("ndpi/") + sample.name).c_str(), ndpiBench, &sample);
    }
    // Kept out of samples(): both answers are printed, but they do not affect the mismatch count,
    // and only our reader is timed, so the packet has no ratio row.
    const Bytes version2 = readFixture("rfc9369-client-initial.hex");
    std::printf("%-18s ours: %-22s nDPI: %s\n", "quic_v2_rfc9369", quicInitialServerName(version2).value_or("").c_str(),
        ndpi().serverName(NdpiSniffer::ipv4Packet(false, version2)).c_str());
    // Static because the registered benchmark keeps its address until the run below.
    static const Sample v2 = { "quic_v2_rfc9369", version2, false };
    benchmark::RegisterBenchmark("ours/quic_v2_rfc9369", oursBench, &v2);

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // Not like for like: ours reads only the host name a verdict needs;
    // nDPI runs its full protocol detection on the same packet.
    std::printf("\nours: host-name reader only; nDPI: full protocol detector (not the same work)\n");
    std::printf("%-18s %12s %12s %8s\n", "packet", "ours ns", "nDPI ns", "nDPI/ours");
    for (const Sample& sample : samples()) {
        const auto& ns = reporter.nanoseconds();
        const auto mine = ns.find(std::string("ours/") + sample.name);
        const auto theirs = ns.find(std::string("ndpi/") + sample.name);
        // A benchmark filter on the command line can leave either side without a time; such a row
        // is omitted.
        if (mine == ns.end() || theirs == ns.end())
            continue;
        // Above 1 means our reader took less time: 1500 ns against 3000 ns prints 2.0x.
        std::printf(
            "%-18s %12.0f %12.0f %7.1fx\n", sample.name, mine->second, theirs->second, theirs->second / mine->second);
    }
    if (mismatches)
        std::printf("\n%d packet(s) where the answers differ\n", mismatches);
    benchmark::Shutdown();
    // The exit status reflects only whether the names agreed, never the timings.
    return mismatches ? 1 : 0;
}
