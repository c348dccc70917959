// How long the error box takes to open, from the failed reading of a field's text to the
// box drawn on screen, for messages from one line to a megabyte. The one-line message is
// the baseline: after the usual table the program prints each case's time in milliseconds
// and as a multiple of the one-line box's, measured in the same run.
//
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM names another.

#include "numberrules.h"
#include "shell.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMessageBox>

#include <algorithm>
#include <iomanip>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kMegabyte = 1024 * 1024;

std::string Repeated(const std::string &piece, std::size_t bytes)
{
    std::string text;
    text.reserve(bytes + piece.size());
    while (text.size() < bytes)
        text += piece;
    return text;
}

struct Case
{
    const char *name;
    std::string field;
};

std::vector<Case> Cases()
{
    return {
        {"one line", "1x"},
        {"1,000 characters", std::string(999, '7') + "x"},
        {"1 MB without spaces", std::string(kMegabyte - 1, '7') + "x"},
        {"1 MB with spaces", Repeated("12 345 ", kMegabyte)},
        {"1 MB of lines", Repeated("1\n", kMegabyte)},
        {"1 MB right-to-left", Repeated("\u0639\u062F\u062F ", kMegabyte)},
        {"1 MB of emoji", Repeated("\U0001F600\u4E00", kMegabyte)},
    };
}

void OpenBox(benchmark::State &state, const std::string &field)
{
    for (auto _ : state) {
        std::string message;
        try {
            ReadCoordinate(field, U'.');
        } catch (const ConversionError &failure) {
            message = failure.what();
        }
        const std::unique_ptr<QMessageBox> box = CreateErrorBox(message);
        box->show();
        box->repaint();
        QCoreApplication::processEvents();
        box->hide();
    }
}

// The console table, then each case in milliseconds and against the one-line box.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const std::string name = run.benchmark_name().substr(0, run.benchmark_name().find("/real_time"));
            if (!times_.count(name))
                order_.push_back(name);
            times_[name].push_back(run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        std::ostream &out = GetOutputStream();
        std::map<std::string, double> median;
        for (auto &[name, times] : times_) {
            std::sort(times.begin(), times.end());
            median[name] = times[times.size() / 2];
        }
        const double baseline = median.count("one line") ? median["one line"] : 0;
        out << "\nopening the box (real time)         ms   / one line\n";
        for (const std::string &name : order_) {
            out << "  " << std::left << std::setw(28) << name << std::right << std::fixed << std::setprecision(2)
                << std::setw(8) << median[name];
            if (baseline > 0)
                out << std::setw(11) << median[name] / baseline;
            out << "\n";
        }
        ConsoleReporter::Finalize();
    }

private:
    std::vector<std::string> order_;
    std::map<std::string, std::vector<double>> times_;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    SetUpApplication(app);

    for (const Case &each : Cases())
        benchmark::RegisterBenchmark(each.name, OpenBox, each.field)->Unit(benchmark::kMillisecond)->UseRealTime();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
