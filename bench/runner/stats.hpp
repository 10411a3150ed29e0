#pragma once
// Order statistics of the samples and the one table the runner prints.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// Nearest-rank percentile (p from 0 to 100) of the samples; nullopt when there are none.
std::optional<double> percentile(std::vector<double> samples, double p);
std::optional<double> median(const std::vector<double>& samples);

struct Row {
  Row(std::string f = "", std::string t = "") : figure(std::move(f)), target(std::move(t)) {}
  std::string figure;
  std::string target;
  std::string median = "-";
  std::string p99 = "-";
  std::string n = "-";
  std::string reference = "-";  // the same figure of the reference, where one applies
  std::string ratio = "-";      // reference / measured
  std::string result = "-";     // "met", "MISSED" or a note
};

std::string fixed(double value, int decimals);
std::string orDash(const std::optional<double>& value, int decimals, const std::string& unit = "");
// reference / value (how many times the reference exceeds it), "-" when either is missing.
std::string ratio(const std::optional<double>& reference, const std::optional<double>& value);

void printTable(const std::vector<Row>& rows);

}  // namespace bench
