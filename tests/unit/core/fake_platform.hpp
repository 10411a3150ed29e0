#pragma once
// Small fakes of the platform layer for unit tests, and a rig that wires them into a Context.
// Time is simulated: a wait that would block moves the fake clock to its deadline (or to the next
// scripted action) instead of sleeping.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/context.hpp"
#include "core/waiting_points.hpp"
#include "platform/platform.hpp"

namespace quillon::test {

struct BlockedForever : std::runtime_error {
  BlockedForever() : std::runtime_error("a wait would block forever: nothing scripted") {}
};

class FakeMono : public MonotonicClock {
 public:
  int64_t nowNs() override { return now; }
  int64_t now = 1'000'000'000'000;  // an arbitrary origin far from 0
};

class FakeWall : public WallClock {
 public:
  int64_t utcSeconds() override {
    return utc + (mono ? (mono->now - monoOrigin) / 1'000'000'000 : 0);
  }
  int64_t utc = 1'766'361'600;  // 2025-12-22 00:00:00 UTC
  FakeMono* mono = nullptr;     // when set, wall time follows simulated time
  int64_t monoOrigin = 0;
};

class FakeDisplay : public Display {
 public:
  void present(const ScreenBuffer& screen) override {
    ++presents;
    presentedVersion = screen.version();
  }
  void beep() override { ++beeps; }
  void suspend() override { ++suspends; }
  void resume() override { ++resumes; }
  int presents = 0, beeps = 0, suspends = 0, resumes = 0;
  uint64_t presentedVersion = 0;  // the screen's version at the last present
};

class FakeKeyInput : public KeyInput {
 public:
  int fd() const override { return 999; }
  size_t read(uint8_t* buf, size_t max) override {
    size_t n = 0;
    while (n < max && !bytes.empty() && bytes.front() >= 0) {
      buf[n++] = static_cast<uint8_t>(bytes.front());
      bytes.pop_front();
    }
    return n;
  }
  void type(const std::string& s) {
    for (unsigned char c : s) bytes.push_back(c);
  }
  // A pause: nothing more arrives until the next wait has run to its deadline (so a lone Esc
  // can time out before the following bytes).
  void pause() { bytes.push_back(-1); }
  bool pausedAtFront() const { return !bytes.empty() && bytes.front() < 0; }
  // The keyboard's end once the typed bytes are read.
  bool gone() const override { return ended && bytes.empty(); }
  std::deque<int> bytes;
  bool ended = false;
};

struct SentFrame {
  int64_t atNs;
  std::vector<uint8_t> bytes;
};

class FakeSerial : public SerialPort {
 public:
  void open(const std::string& path, Location loc) override {
    if (missing) throw Failure{68, loc};
    openedPath = path;
    ++opens;
    opened = true;
    lineError = false;
  }
  void close() override { opened = false; }
  bool isOpen() const override { return opened; }
  int fd() const override { return opened ? 1000 : -1; }
  bool fillReceiveBuffer() override {
    if (!opened || inbound.empty()) return false;
    buffer.insert(buffer.end(), inbound.begin(), inbound.end());
    inbound.clear();
    return true;
  }
  size_t read(uint8_t* buf, size_t max, Location loc) override {
    if (lineError) throw Failure{57, loc};
    const size_t n = std::min(max, buffer.size());
    std::copy_n(buffer.begin(), n, buf);
    skip(n);
    return n;
  }
  size_t waiting() const override { return buffer.size(); }
  std::span<const uint8_t> peek() const override {
    if (lineError) return {};
    return buffer;
  }
  void skip(size_t n) override {
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<long>(std::min(n, buffer.size())));
  }
  std::string openAdvice() const override { return advice; }
  void write(std::span<const uint8_t> bytes, Location loc) override {
    if (writeFailure) throw Failure{writeFailure, loc};
    if (closedWritesFail && !opened) throw Failure{57, loc};  // as the real port does
    std::vector<uint8_t> frame(bytes.begin(), bytes.end());
    sent.push_back({mono ? mono->now : 0, frame});
    if (echo) inject(frame);
    if (radio) radio(frame);
  }
  // Bytes the "radio" puts on the bus; they arrive at the next look at the port.
  void inject(const std::vector<uint8_t>& bytes) {
    inbound.insert(inbound.end(), bytes.begin(), bytes.end());
  }
  bool hasInbound() const { return !inbound.empty(); }

  std::vector<SentFrame> sent;
  std::function<void(const std::vector<uint8_t>&)> radio;  // answers a written frame
  bool echo = false;
  bool missing = false;
  bool lineError = false;
  int writeFailure = 0;
  bool closedWritesFail = false;
  bool opened = false;
  int opens = 0;
  std::string openedPath;
  std::string advice;  // what the device says about a refused open
  FakeMono* mono = nullptr;
  std::vector<uint8_t> buffer;
  std::vector<uint8_t> inbound;
};

// Scripted actions at simulated times, run when the clock passes them.
class FakeIoWait : public IoWait {
 public:
  FakeIoWait(FakeMono& mono, FakeKeyInput& keys, FakeSerial& serial)
      : mono_(mono), keys_(keys), serial_(serial) {}
  void wait(int keyFd, int serialFd, std::optional<int64_t> deadline) override {
    ++waits;
    runDue();
    const bool paused = keys_.pausedAtFront();
    if (paused) keys_.bytes.pop_front();
    if ((keyFd >= 0 && !paused && !keys_.bytes.empty()) ||
        (serialFd >= 0 && serial_.hasInbound())) {
      return;
    }
    const bool bounded = deadline && *deadline < INT64_MAX / 2;
    int64_t next = bounded ? *deadline : INT64_MAX;
    if (!script.empty()) next = std::min(next, script.begin()->first);
    if (next == INT64_MAX && paused) next = mono_.now + 100'000'000;
    if (next == INT64_MAX) throw BlockedForever();
    if (next > mono_.now) mono_.now = next;
    runDue();
  }
  bool terminationRequested() override { return terminate; }
  // Runs the action once the simulated time reaches atNs.
  void at(int64_t atNs, std::function<void()> action) { script.emplace(atNs, std::move(action)); }
  void after(int64_t delayNs, std::function<void()> action) {
    at(mono_.now + delayNs, std::move(action));
  }

  std::multimap<int64_t, std::function<void()>> script;
  bool terminate = false;
  int waits = 0;

 private:
  void runDue() {
    while (!script.empty() && script.begin()->first <= mono_.now) {
      auto action = std::move(script.begin()->second);
      script.erase(script.begin());
      action();
    }
  }
  FakeMono& mono_;
  FakeKeyInput& keys_;
  FakeSerial& serial_;
};

class FakeInputFile : public InputFile {
 public:
  explicit FakeInputFile(std::string data) : data_(std::move(data)) {}
  int get() override { return pos_ < data_.size() ? static_cast<uint8_t>(data_[pos_++]) : -1; }
  int peek() override { return peekAt(0); }
  int peekAt(size_t n) override {
    return pos_ + n < data_.size() ? static_cast<uint8_t>(data_[pos_ + n]) : -1;
  }

 private:
  std::string data_;
  size_t pos_ = 0;
};

// Files held in memory. failNumber makes every write fail with that error number (a full or
// write-protected disk); the file then keeps what it held.
class FakeFiles : public Files {
 public:
  class Out : public OutputFile {
   public:
    Out(FakeFiles& files, std::string name, bool replace)
        : files_(files), name_(std::move(name)), replace_(replace) {}
    void write(std::string_view bytes, Location loc) override {
      if (files_.failNumber) throw Failure{files_.failNumber, loc};
      if (!replace_ && files_.appendFailNumber) throw Failure{files_.appendFailNumber, loc};
      if (replace_) {
        pending_ += bytes;
      } else {
        files_.contents[name_] += bytes;
      }
    }
    void close(Location loc) override {
      if (replace_) {
        if (files_.failNumber) throw Failure{files_.failNumber, loc};
        files_.contents[name_] = pending_;
      }
    }
    int lastByte() override {
      const std::string& held = replace_ ? pending_ : files_.contents[name_];
      return held.empty() ? -1 : static_cast<unsigned char>(held.back());
    }
    bool dropLastByte() override {
      std::string& held = files_.contents[name_];
      if (replace_ || held.empty()) return false;
      held.pop_back();
      return true;
    }

   private:
    FakeFiles& files_;
    std::string name_;
    bool replace_;
    std::string pending_;
  };
  std::unique_ptr<InputFile> openRead(const std::string& name, Location loc) override {
    auto it = contents.find(name);
    if (it == contents.end()) throw Failure{53, loc};
    return std::make_unique<FakeInputFile>(it->second);
  }
  std::unique_ptr<OutputFile> openAppend(const std::string& name, Location loc) override {
    if (failNumber) throw Failure{failNumber, loc};
    contents[name];
    return std::make_unique<Out>(*this, name, false);
  }
  std::unique_ptr<OutputFile> create(const std::string& name, Location loc) override {
    if (failNumber) throw Failure{failNumber, loc};
    if (refusingDirectories.count(".")) throw Failure{70, loc};
    return std::make_unique<Out>(*this, name, true);
  }
  // Held as "DIRECTORY/NAME".
  std::unique_ptr<OutputFile> createIn(const std::string& directory, const std::string& name,
                                       Location loc) override {
    if (failNumber) throw Failure{failNumber, loc};
    if (refusingDirectories.count(directory)) throw Failure{70, loc};
    return std::make_unique<Out>(*this, directory + "/" + name, true);
  }
  void remove(const std::string& name, Location loc) override {
    if (contents.erase(name) == 0) throw Failure{53, loc};
  }
  std::vector<std::string> newerThan(const std::string& prefix,
                                     const std::string& reference) override {
    std::vector<std::pair<int64_t, std::string>> found;
    const bool haveReference = contents.count(reference) != 0;
    for (const auto& [name, bytes] : contents) {
      if (name.compare(0, prefix.size(), prefix) != 0 || name.find('/') != std::string::npos) {
        continue;
      }
      if (!haveReference || modified[name] > modified[reference]) {
        found.emplace_back(modified[name], name);
      }
    }
    std::sort(found.begin(), found.end(), std::greater<>());
    std::vector<std::string> names;
    for (auto& [at, name] : found) names.push_back(name);
    return names;
  }
  bool exists(const std::string& name) override { return contents.count(name) != 0; }
  bool isReadOnly(const std::string& name) override { return readOnly.count(name) != 0; }
  void makeReadOnly(const std::string& name) override {
    if (exists(name)) readOnly.insert(name);
  }
  std::map<std::string, std::string> contents;
  std::set<std::string> readOnly;
  int failNumber = 0;
  // Appending alone fails (a full disk that a new small file elsewhere still finds room on).
  int appendFailNumber = 0;
  // When each file was last changed, for newerThan (0 when not given).
  std::map<std::string, int64_t> modified;
  // Directories where nothing can be created ("." the current one).
  std::set<std::string> refusingDirectories;
};

class FakePrinter : public Printer {
 public:
  class Job : public PrintJob {
   public:
    explicit Job(FakePrinter& p) : p_(p) {}
    void write(std::string_view bytes, Location) override { p_.output += bytes; }
    void finish(Location loc) override {
      if (p_.failNumber) throw Failure{p_.failNumber, loc};
      ++p_.jobs;
    }

   private:
    FakePrinter& p_;
  };
  void setWidth(int columns) override { width = columns; }
  std::unique_ptr<PrintJob> start(Location loc) override {
    if (failNumber) throw Failure{failNumber, loc};
    return std::make_unique<Job>(*this);
  }
  std::string output;
  int width = 0, jobs = 0, failNumber = 0;
};

class FakeShell : public Shell {
 public:
  void run(Location loc) override {
    if (missing) throw Failure{53, loc};
    ++runs;
    if (during) during();
  }
  bool missing = false;
  int runs = 0;
  std::function<void()> during;
};

// Everything wired: rig.ctx is ready for operations; rig.keys.type("...") queues typed bytes.
struct Rig {
  Rig() {
    wall.mono = &mono;
    wall.monoOrigin = mono.now;
    serial.mono = &mono;
  }
  FakeMono mono;
  FakeWall wall;
  FakeDisplay display;
  FakeKeyInput keys;
  FakeSerial serial;
  FakeIoWait wait{mono, keys, serial};
  FakeFiles files;
  FakePrinter printer;
  FakeShell shell;
  Platform platform{display, keys, serial, mono, wall, wait, files, printer, shell};
  ScreenBuffer screen;
  WaitingPoints waits{platform, screen};
  Context ctx{platform, screen, waits};
};

}  // namespace quillon::test
