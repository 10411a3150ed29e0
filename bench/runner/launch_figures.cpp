// Launch with no CONFIG.QLN to the main screen, less the one-second wait of the port step.

#include "runner/scenarios.hpp"

namespace bench {

void launchFigures(const Options& o, std::vector<Row>& rows) {
  note(std::to_string(o.launches) + " launches without CONFIG.QLN");
  Row row{"launch to main screen, no CONFIG.QLN, less the 1 s wait (ms)", "< 50"};
  Row paint{"bytes written from launch to the main screen (a full paint, for scale)", "-"};
  std::vector<double> ms, bytes;
  for (int i = 0; i < o.launches; ++i) {
    Session s(0x04);
    const int64_t t0 = nowNs();
    s.start({o.quillon});
    if (!s.waitText(15, 29, kMenuPrompt)) {
      note("launch " + std::to_string(i + 1) + ": no main menu; the screen:\n" + s.screen().dump());
      // A failed launch adds to neither list, so n can be lower than o.launches and the figures
      // cover successful launches alone.
      continue;
    }
    // A menu last read 1,030,000,000 ns after t0 counts as 1030 - 1000 = 30 ms. The clock starts
    // before s.start, so creating the process is included.
    ms.push_back(static_cast<double>(s.lastTerminalReadNs() - t0) / 1e6 - 1000.0);
    bytes.push_back(static_cast<double>(s.terminalBytes()));
  }
  row.median = orDash(median(ms), 2);
  row.p99 = orDash(percentile(ms, 99), 2);
  row.n = std::to_string(ms.size());
  row.reference = "-";
  row.ratio = "-";
  // Only the median decides; the 99th percentile is just shown. The empty check comes first
  // because median(ms) is dereferenced, and no samples at all counts as MISSED.
  row.result = !ms.empty() && *median(ms) < 50 ? "met" : "MISSED";
  paint.median = orDash(median(bytes), 0);
  paint.p99 = orDash(percentile(bytes, 99), 0);
  paint.n = std::to_string(bytes.size());
  paint.reference = paint.ratio = paint.result = "-";
  rows.push_back(row);
  rows.push_back(paint);
}

}  // namespace bench
