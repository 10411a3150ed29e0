/*
 * Reduces timing or size samples to figures and lays finished rows out as a table on standard
 * output. An empty sample set travels as an empty optional until orDash or ratio turns it into a
 * dash. Both statistics sort a copy, so the caller's sample order survives.
 */
#include "runner/stats.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace bench {

std::optional<double> percentile(std::vector<double> samples, double p) {
  if (samples.empty()) return std::nullopt;
  std::sort(samples.begin(), samples.end());
  // Nearest rank: 150 samples at p 99 give 148.5, so rank 149 and index 148.
  const double rank = std::ceil(p / 100.0 * static_cast<double>(samples.size()));
  // Without the lower bound, p 0 would give rank 0 and the subtraction would wrap.
  const size_t index = static_cast<size_t>(std::clamp(rank, 1.0, double(samples.size()))) - 1;
  return samples[index];
}

std::optional<double> median(const std::vector<double>& samples) {
  if (samples.empty()) return std::nullopt;
  std::vector<double> s = samples;
  std::sort(s.begin(), s.end());
  const size_t n = s.size();
  return n % 2 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
}

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string orDash(const std::optional<double>& value, int decimals, const std::string& unit) {
  if (!value) return "-";
  // Appended rather than added: GCC 12 warns falsely about operator+ here once inlined.
  std::string text = fixed(*value, decimals);
  text.append(unit);
  return text;
}

std::string ratio(const std::optional<double>& reference, const std::optional<double>& value) {
  if (!reference || !value) return "-";
  // Tested before dividing, so zero or a negative measurement never reaches the division.
  if (*value <= 0) return "inf";
  const double r = *reference / *value;
  // 2.5 prints as "2.50x", 123.4 as "123x".
  std::string text = fixed(r, r >= 100 ? 0 : 2);
  text.append("x");
  return text;
}

void printTable(const std::vector<Row>& rows) {
  const std::vector<std::string> head = {"figure", "target",    "median", "p99",
                                         "n",      "reference", "ratio",  "result"};
  std::vector<size_t> width(head.size());
  auto cells = [](const Row& r) {
    return std::vector<std::string>{r.figure, r.target,    r.median, r.p99,
                                    r.n,      r.reference, r.ratio,  r.result};
  };
  for (size_t i = 0; i < head.size(); ++i) width[i] = head[i].size();
  for (const Row& r : rows) {
    const auto c = cells(r);
    for (size_t i = 0; i < c.size(); ++i) width[i] = std::max(width[i], c[i].size());
  }
  // Needs the widths taken from the header and all rows first; a cell wider than its column would
  // wrap the padding count.
  auto line = [&](const std::vector<std::string>& c) {
    std::string out = "|";
    for (size_t i = 0; i < c.size(); ++i) {
      out += " " + c[i] + std::string(width[i] - c[i].size(), ' ') + " |";
    }
    std::puts(out.c_str());
  };
  line(head);
  std::vector<std::string> rule;
  for (size_t w : width) rule.push_back(std::string(w, '-'));
  line(rule);
  for (const Row& r : rows) line(cells(r));
  std::fflush(stdout);
}

}  // namespace bench
