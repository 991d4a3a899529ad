#pragma once
// Console reporter that also keeps, per benchmark ("BM_Name/args"), the best
// time per iteration and the best value of each counter over repetitions, so
// a program can end with its one key=value summary line.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace bench {

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // No colour codes, which would run into the summary line.
    SummaryReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.iterations == 0) continue;
            std::string name = r.run_name.function_name;
            if (!r.run_name.args.empty()) name += "/" + r.run_name.args;
            double ns = r.real_accumulated_time * 1e9 / double(r.iterations);
            auto [it, fresh] = ns_.emplace(name, ns);
            if (!fresh) it->second = std::min(it->second, ns);
            for (const auto& [counter, value] : r.counters) {
                auto [c, first] = counters_.emplace(name + "#" + counter, value.value);
                if (!first) c->second = std::max(c->second, value.value);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Best nanoseconds per iteration, or `missing` when the benchmark did not run.
    double Ns(const std::string& name, double missing = -1.0) const {
        auto it = ns_.find(name);
        return it == ns_.end() ? missing : it->second;
    }
    double Counter(const std::string& name, const std::string& counter,
                   double missing = 0.0) const {
        auto it = counters_.find(name + "#" + counter);
        return it == counters_.end() ? missing : it->second;
    }

private:
    std::map<std::string, double> ns_, counters_;
};

// The benchmarks' main: runs those the command line selects through the
// reporter. `defaults` come before the given flags, so that those win.
inline void RunBenchmarks(int argc, char** argv, SummaryReporter& reporter,
                          std::vector<std::string> defaults = {}) {
    std::vector<char*> args(argv, argv + argc);
    for (size_t i = 0; i < defaults.size(); ++i) args.insert(args.begin() + 1 + i, defaults[i].data());
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}

}  // namespace bench
