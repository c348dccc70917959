// Speed of the number rules and of the whole recalculation, each case beside baselines
// measured in the same run: the other way of computing the extended arithmetic (x87 or
// MPFR) where the build has both, strtod on the same text for reading, snprintf("%.2f") of
// the same value for writing, and for the recalculation six strtod, the distance and three
// snprintf. After the usual table the program prints ours / baseline for every case and
// the 1 MB / 1 KB time for every long text, which is at most about 1024 when the cost is
// linear (less where a fixed cost still weighs at 1 KB).

#include "benchmark_compat.h"
#include "numberrules.h"
#include "recalculation.h"
#ifdef ORVANE_BENCH_OTHER_SIDE
#include "extended_side.h"
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

#ifdef ORVANE_EXTENDED_X87
const std::string kOurs = "x87";
#else
const std::string kOurs = "mpfr";
#endif

constexpr std::size_t kKilobyte = 1024;
constexpr std::size_t kMegabyte = 1024 * 1024;

const char *const kTypicalTexts[] = {"-123.456", "1e-7", "3"};

// "0.1234567890123..." of the given length: a long accepted digit run.
std::string DigitRun(std::size_t length)
{
    std::string text = "0.";
    while (text.size() < length)
        text += static_cast<char>('0' + (text.size() - 1) % 10);
    return text;
}

// Blanks before "-3": a long accepted run of leading spaces.
std::string SpaceRun(std::size_t length)
{
    return std::string(length - 2, ' ') + "-3";
}

// A long digit run spoilt by its last character: read to the end, then rejected.
std::string RejectedRun(std::size_t length)
{
    std::string text = DigitRun(length - 1);
    text += 'x';
    return text;
}

struct LongText
{
    const char *kind;
    std::string (*make)(std::size_t);
};

const LongText kLongTexts[] = {{"digits", DigitRun}, {"spaces", SpaceRun}, {"rejected", RejectedRun}};

std::string SizeName(std::size_t length)
{
    return length == kKilobyte ? "1KB" : "1MB";
}

void ReadOurs(benchmark::State &state, const std::string &text)
{
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(ReadCoordinate(text, U'.'));
        } catch (const ConversionError &e) {
            benchmark::DoNotOptimize(e.what());
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

#ifdef ORVANE_BENCH_OTHER_SIDE
const ExtendedSide &kOther = ORVANE_BENCH_OTHER_SIDE();

void ReadOther(benchmark::State &state, const std::string &text)
{
    std::string failure;
    for (auto _ : state)
        benchmark::DoNotOptimize(kOther.read(text, failure));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * static_cast<std::int64_t>(text.size())));
}

void FormatOther(benchmark::State &state, long double value)
{
    const Extended extended(value);
    const Bits80 bits = {extended.SignAndExponent(), extended.Significand()};
    for (auto _ : state)
        benchmark::DoNotOptimize(kOther.format(bits));
}
#endif

void ReadStrtod(benchmark::State &state, const std::string &text)
{
    for (auto _ : state) {
        char *end = nullptr;
        benchmark::DoNotOptimize(std::strtod(text.c_str(), &end));
        benchmark::DoNotOptimize(end);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void FormatOurs(benchmark::State &state, long double value)
{
    const Extended extended(value);
    for (auto _ : state)
        benchmark::DoNotOptimize(FormatComponent(extended, U'.'));
}

void FormatSnprintfExtended(benchmark::State &state, long double value)
{
    char buffer[8192];
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::snprintf(buffer, sizeof buffer, "%.2Lf", value));
        benchmark::ClobberMemory();
    }
}

void FormatSnprintfDouble(benchmark::State &state, long double value)
{
    char buffer[512];
    const double stored = static_cast<double>(value);
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::snprintf(buffer, sizeof buffer, "%.2f", stored));
        benchmark::ClobberMemory();
    }
}

using SixTexts = std::array<std::string, 6>;

void RecalculateOurs(benchmark::State &state, const SixTexts &texts)
{
    const std::array<std::string_view, 6> views = {texts[0], texts[1], texts[2], texts[3], texts[4], texts[5]};
    WorkingValues values;
    for (auto _ : state)
        benchmark::DoNotOptimize(Recalculate(views, U'.', values));
}

#ifdef ORVANE_BENCH_OTHER_SIDE
void RecalculateOther(benchmark::State &state, const SixTexts &texts)
{
    const std::array<std::string_view, 6> views = {texts[0], texts[1], texts[2], texts[3], texts[4], texts[5]};
    for (auto _ : state)
        benchmark::DoNotOptimize(kOther.recalculate(views));
}
#endif

// What a plain program would do: six strtod, the distance in double, three snprintf.
void RecalculateBaseline(benchmark::State &state, const SixTexts &texts)
{
    char buffers[3][512];
    for (auto _ : state) {
        double c[6];
        for (std::size_t i = 0; i < 6; ++i)
            c[i] = std::strtod(texts[i].c_str(), nullptr);
        const double d[3] = {c[3] - c[0], c[4] - c[1], c[5] - c[2]};
        // Not const: DoNotOptimize of a const value is deprecated from Google Benchmark 1.8.
        double distance = std::sqrt((d[0] * d[0] + d[1] * d[1]) + d[2] * d[2]);
        benchmark::DoNotOptimize(distance);
        if (distance != 0)
            for (std::size_t i = 0; i < 3; ++i)
                std::snprintf(buffers[i], sizeof buffers[i], "%.2f", d[i] / distance);
        benchmark::ClobberMemory();
    }
}

template <typename Fn, typename Arg> void Register(const std::string &name, Fn fn, Arg arg)
{
    benchmark::RegisterBenchmark(name.c_str(), [fn, arg](benchmark::State &state) {
        fn(state, arg);
    })->Unit(benchmark::kNanosecond);
}

void RegisterAll()
{
    for (const char *text : kTypicalTexts) {
        Register("read/" + std::string(text) + "/" + kOurs, ReadOurs, std::string(text));
#ifdef ORVANE_BENCH_OTHER_SIDE
        Register("read/" + std::string(text) + "/" + kOther.name, ReadOther, std::string(text));
#endif
        Register("read/" + std::string(text) + "/strtod", ReadStrtod, std::string(text));
    }
    for (std::size_t length : {kKilobyte, kMegabyte}) {
        for (const LongText &kind : kLongTexts) {
            const std::string name = "read/" + std::string(kind.kind) + "-" + SizeName(length);
            Register(name + "/" + kOurs, ReadOurs, kind.make(length));
#ifdef ORVANE_BENCH_OTHER_SIDE
            Register(name + "/" + kOther.name, ReadOther, kind.make(length));
#endif
            Register(name + "/strtod", ReadStrtod, kind.make(length));
        }
    }

    // The values the typical texts read as, a tie that the rule rounds away from zero,
    // and a huge value whose integer part has thousands of digits.
    const std::pair<const char *, long double> values[] = {
        {"-123.456", -123.456L}, {"1e-7", 1e-7L}, {"3", 3.0L}, {"0.125", 0.125L}, {"1e4000", 1e4000L}};
    for (const auto &[name, value] : values) {
        Register("format/" + std::string(name) + "/" + kOurs, FormatOurs, value);
#ifdef ORVANE_BENCH_OTHER_SIDE
        Register("format/" + std::string(name) + "/" + kOther.name, FormatOther, value);
#endif
        Register("format/" + std::string(name) + "/snprintf%.2Lf", FormatSnprintfExtended, value);
        if (std::isfinite(static_cast<double>(value)))
            Register("format/" + std::string(name) + "/snprintf%.2f", FormatSnprintfDouble, value);
    }

    const SixTexts typical = {"-123.456", "1e-7", "3", "3", "-123.456", "1e-7"};
    Register("recalculate/typical/" + kOurs, RecalculateOurs, typical);
#ifdef ORVANE_BENCH_OTHER_SIDE
    Register("recalculate/typical/" + std::string(kOther.name), RecalculateOther, typical);
#endif
    Register("recalculate/typical/strtod+snprintf", RecalculateBaseline, typical);
    for (std::size_t length : {kKilobyte, kMegabyte}) {
        const std::string digits = DigitRun(length);
        const std::string spaces = SpaceRun(length);
        const SixTexts texts = {digits, digits, digits, spaces, spaces, spaces};
        const std::string name = "recalculate/6x" + SizeName(length);
        Register(name + "/" + kOurs, RecalculateOurs, texts);
#ifdef ORVANE_BENCH_OTHER_SIDE
        Register(name + "/" + kOther.name, RecalculateOther, texts);
#endif
        Register(name + "/strtod+snprintf", RecalculateBaseline, texts);
    }
}

// The console table, then the ratios. A case is "<group>/<text>/<implementation>"; the
// first implementation registered for a case is ours, the others are its baselines.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    RatioReporter()
        : ConsoleReporter(OO_Tabular)
    {
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || orvane_bench::RunWasSkipped(run))
                continue;
            const std::string name = run.benchmark_name();
            const std::size_t slash = name.rfind('/');
            const double ns = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
            const std::string key = name.substr(0, slash);
            if (!m_cases.count(key))
                m_order.push_back(key);
            auto &impls = m_cases[key];
            const std::string impl = name.substr(slash + 1);
            auto it = std::find_if(impls.begin(), impls.end(), [&](const auto &entry) { return entry.first == impl; });
            if (it == impls.end())
                it = impls.insert(impls.end(), {impl, {}});
            it->second.push_back(ns);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        // With --benchmark_repetitions, each implementation counts with its median.
        std::map<std::string, std::vector<std::pair<std::string, double>>> cases;
        for (auto &[key, impls] : m_cases)
            for (auto &[impl, times] : impls) {
                std::sort(times.begin(), times.end());
                cases[key].emplace_back(impl, times[times.size() / 2]);
            }

        std::ostream &out = GetOutputStream();
        out << "\nours / baseline (CPU time; ours is the build's way of computing)\n";
        for (const std::string &key : m_order) {
            const auto &impls = cases[key];
            for (std::size_t i = 1; i < impls.size(); ++i)
                out << "  " << std::left << std::setw(26) << key << std::setw(24)
                    << (impls[0].first + " / " + impls[i].first) << std::right << std::fixed << std::setprecision(2)
                    << std::setw(8) << impls[0].second / impls[i].second << "\n";
        }

        out << "\n1MB / 1KB (CPU time; linear growth is at most about 1024)\n";
        for (const std::string &key : m_order) {
            const std::size_t at = key.find("1KB");
            if (at == std::string::npos)
                continue;
            const std::string big = key.substr(0, at) + "1MB" + key.substr(at + 3);
            if (!cases.count(big))
                continue;
            const auto &small = cases[key];
            const auto &large = cases[big];
            for (std::size_t i = 0; i < small.size() && i < large.size(); ++i)
                out << "  " << std::left << std::setw(26) << big.substr(0, big.find("1MB")) + "*" << std::setw(20)
                    << small[i].first << std::right << std::fixed << std::setprecision(0) << std::setw(8)
                    << large[i].second / small[i].second << "\n";
        }
        ConsoleReporter::Finalize();
    }

private:
    std::vector<std::string> m_order;
    std::map<std::string, std::vector<std::pair<std::string, std::vector<double>>>> m_cases;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RegisterAll();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
