#pragma once
// The benchmarks' summary: the console output as usual, and for each run (its
// median when repetitions are aggregated) its time per iteration and its
// counters kept, so that a program can print each figure beside its anchor
// from the same run, with the ratio and the goal.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class CBenchSummary : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            Figures& f = m_runs[r.run_name.str()];
            f.ns = r.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(r.time_unit);
            for (const auto& [name, counter] : r.counters)
                f.counters[name] = counter.value;
        }
    }

    // The time per iteration in ns of a run by its name as the console shows
    // it without the aggregate ("BM_Echo/1/real_time"), or -1.
    double Ns(const std::string& run) const {
        const auto it = m_runs.find(run);
        return it == m_runs.end() ? -1 : it->second.ns;
    }
    // A counter of a run ("items_per_second", or the run's own), or -1.
    double Counter(const std::string& run, const std::string& counter) const {
        const auto it = m_runs.find(run);
        if (it == m_runs.end()) return -1;
        const auto c = it->second.counters.find(counter);
        return c == it->second.counters.end() ? -1 : c->second;
    }

  private:
    struct Figures {
        double ns = -1;
        std::map<std::string, double> counters;
    };
    std::map<std::string, Figures> m_runs;
};

// How a figure compares with its anchor.
enum class Better { Higher, Lower };

// One line: the figure, its anchor, the ratio (figure / anchor for a rate,
// anchor / figure for a time or a size, so that above 1 is always ours ahead)
// and, with a goal above 0, whether the ratio meets it. Nothing when either
// figure is missing.
inline void PrintRatio(const char* what, double ours, double anchor, const char* unit, Better better, double goal) {
    if (ours <= 0 || anchor <= 0) return;
    const double r = better == Better::Higher ? ours / anchor : anchor / ours;
    std::printf("%-46s %11.1f %-8s against %11.1f  ratio %5.2f", what, ours, unit, anchor, r);
    if (goal > 0) std::printf("  (goal >= %.2f) %s", goal, r >= goal ? "ok" : "BELOW GOAL");
    std::printf("\n");
}

// One line for a figure with a goal of its own and no anchor to hold it against.
inline void PrintGoal(const char* what, double value, const char* unit, Better better, double goal) {
    if (value < 0) return;
    const bool met = better == Better::Higher ? value >= goal : value <= goal;
    std::printf("%-46s %11.1f %-8s (goal %s %.1f) %s\n", what, value, unit, better == Better::Higher ? ">=" : "<=",
                goal, met ? "ok" : "BELOW GOAL");
}
