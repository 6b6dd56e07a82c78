#pragma once

// What the figure benchmarks share: the median of each benchmark of the run, kept as the console
// shows them, and the line that prints a figure beside its baseline with their ratio.

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

class MedianReporter : public benchmark::ConsoleReporter
{
  public:
    // Milliseconds by benchmark function name; the median of the repetitions, or the one run.
    std::map<std::string, double> medians;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const bool median = run.aggregate_name == "median";
            if (median || (run.aggregate_name.empty() && !medians.count(run.run_name.function_name)))
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Of(const std::string& name) const
    {
        auto found = medians.find(name);
        return found == medians.end() ? 0.0 : found->second;
    }
};

// Runs the program's benchmarks with the repetitions of all of them in one shuffled order, so that
// a figure and its baseline take turns and see the same load of a shared machine, and hands the
// medians to `reporter`. Flags given on the command line still hold; a later one wins.
inline void RunInterleaved(int argc, char** argv, MedianReporter& reporter)
{
    std::vector<char*> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + (argc > 0 ? 1 : 0), interleave);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}

// "<what>: <figure> ms   baseline (<baseline what>): <baseline> ms   ratio <r>x   goal at most <g>x"
inline void PrintFigure(const char* what, double figure, const char* baselineWhat, double baseline,
                        double goal)
{
    if (figure <= 0.0 || baseline <= 0.0)
        return;
    const double ratio = figure / baseline;
    std::printf("%s: %.3f ms   baseline (%s): %.3f ms   ratio %.2fx   goal at most %.1fx %s\n", what, figure,
                baselineWhat, baseline, ratio, goal, ratio <= goal ? "ok" : "OVER");
}

} // namespace bench
