// How long the error box takes to open, from Enter in a field that holds a bad text to the
// box drawn, for texts from one character to a megabyte: the window reads its fields,
// fails, and the error reporter builds, shows and draws the box. The one-line message is
// the baseline: after the usual table the program prints each case's time in milliseconds
// and as a multiple of the one-line box's, measured in the same run, and the size of its box
// on the screen's available area.
//
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM names another; the offscreen
// platform takes a screen of another size from a file of its own:
//   QT_QPA_PLATFORM=offscreen:configfile=screen.json, with screen.json holding
//   {"screens": [{"name": "s", "x": 0, "y": 0, "width": 800, "height": 600}]}

#include "benchmark_compat.h"
#include "errorbox.h"
#include "errorreporter.h"
#include "shell.h"
#include "tform1.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>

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
        {"1 MB of ideographs", Repeated("\u4E00", kMegabyte)},
        {"1 MB of emoji", Repeated("\U0001F600", kMegabyte)},
        {"1 MB of emoji, ideographs", Repeated("\U0001F600\u4E00", kMegabyte)},
    };
}

// The size of the last box drawn, with its frame.
QSize g_boxSize;

// The box as the program shows it, drawn once and closed again instead of waiting for OK.
void DrawBox(const std::string &message)
{
    const std::unique_ptr<ErrorBox> box = CreateErrorBox(message);
    box->show();
    box->repaint();
    g_boxSize = box->frameGeometry().size();
    box->hide();
}

void EnterInField(benchmark::State &state, const std::string &text)
{
    // The window stays hidden: shown, it would be activated again by each box that closes,
    // and recalculate.
    TForm1 form;
    auto *field = form.findChild<QLineEdit *>(QStringLiteral("Edit4"));
    field->setText(QString::fromStdString(text));
    QCoreApplication::processEvents();
    int boxes = 0;
    const ErrorReporter previous = SetErrorReporter([&](const std::string &message) {
        ++boxes;
        DrawBox(message);
    });
    for (auto _ : state) {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCoreApplication::sendEvent(field, &enter);
        QCoreApplication::processEvents();
    }
    SetErrorReporter(previous);
    state.counters["box_width"] = g_boxSize.width();
    state.counters["box_height"] = g_boxSize.height();
    if (boxes != state.iterations())
        state.SkipWithError(("Enter brought up " + std::to_string(boxes) + " boxes in "
                             + std::to_string(state.iterations()) + " presses")
                                .c_str());
}

// The console table, then each case in milliseconds and against the one-line box.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            // With --benchmark_report_aggregates_only only the medians come here.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if ((run.run_type != Run::RT_Iteration && !median) || orvane_bench::RunWasSkipped(run))
                continue;
            const std::string name = run.run_name.function_name;
            if (!times_.count(name))
                order_.push_back(name);
            times_[name].push_back(run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3);
            if (run.counters.count("box_width"))
                sizes_[name] = std::to_string(int(run.counters.at("box_width"))) + " x "
                               + std::to_string(int(run.counters.at("box_height")));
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
        const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
        out << "\nopening the box (real time)         ms   / one line   box on " << screen.width() << " x "
            << screen.height() << "\n";
        for (const std::string &name : order_) {
            out << "  " << std::left << std::setw(28) << name << std::right << std::fixed << std::setprecision(2)
                << std::setw(8) << median[name];
            out << std::setw(11);
            if (baseline > 0)
                out << median[name] / baseline;
            else
                out << "";
            out << "   " << sizes_[name] << "\n";
        }
        ConsoleReporter::Finalize();
    }

private:
    std::vector<std::string> order_;
    std::map<std::string, std::vector<double>> times_;
    std::map<std::string, std::string> sizes_;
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
        benchmark::RegisterBenchmark(each.name, EnterInField, each.field)->Unit(benchmark::kMillisecond)->UseRealTime();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
