// The codec benchmarks of codec_bench.cpp, run in this process with repetitions; the median
// and 99th percentile are taken over the repetitions' mean times.

#include <benchmark/benchmark.h>

#include <map>

#include "runner/scenarios.hpp"

namespace bench {

namespace {

class Collector : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      // Per iteration, in ns whatever unit the benchmark reports in.
      const double ns = r.real_accumulated_time * 1e9 / static_cast<double>(r.iterations);
      times[r.run_name.function_name].push_back(ns);
    }
  }
  std::map<std::string, std::vector<double>> times;
};

}  // namespace

void codecFigures(const Options& o, std::vector<Row>& rows) {
  note("codec: Google Benchmark, " + std::to_string(o.codecRepetitions) + " repetitions");
  std::string reps = "--benchmark_repetitions=" + std::to_string(o.codecRepetitions);
  std::string filter = "--benchmark_filter=BM_Codec";
  std::string minTime = "--benchmark_min_time=0.1";
  std::string name = "quillon_perf";
  char* argv[] = {name.data(), reps.data(), filter.data(), minTime.data(), nullptr};
  int argc = 4;
  benchmark::Initialize(&argc, argv);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  for (const auto& [fn, samples] : collector.times) {
    Row row{"codec: " + fn.substr(std::string("BM_Codec").size()) + " (ns)", "< 200"};
    row.median = orDash(median(samples), 1);
    row.p99 = orDash(percentile(samples, 99), 1);
    row.n = std::to_string(samples.size()) + " reps";
    row.reference = row.ratio = "-";
    row.result = percentile(samples, 99).value_or(1e9) < 200 ? "met" : "MISSED";
    rows.push_back(row);
  }
}

}  // namespace bench
