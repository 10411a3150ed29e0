#pragma once
// The narrow interfaces behind which the program meets the machine. Each has a real
// implementation in a room of its own (terminal/, serial/, files/ ...) and unit tests use small
// fakes. Every operation that can fail throws Failure with the caller's Location.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.hpp"
#include "platform/pure/screen_buffer.hpp"

namespace quillon {

// The terminal as an output device.
class Display {
 public:
  virtual ~Display() = default;
  // Brings the terminal up to date with the buffer (only what changed).
  virtual void present(const ScreenBuffer& screen) = 0;
  virtual void beep() = 0;
  // Gives the terminal back in its original state (for the command shell) and takes it again;
  // resume() repaints everything.
  virtual void suspend() = 0;
  virtual void resume() = 0;
};

// Raw bytes typed at the terminal.
class KeyInput {
 public:
  virtual ~KeyInput() = default;
  virtual int fd() const = 0;
  // Reads what is waiting without blocking; 0 when nothing is.
  virtual size_t read(uint8_t* buf, size_t max) = 0;
  // The keyboard has reached its end (or its terminal failed): nothing will ever be typed again.
  virtual bool gone() const { return false; }
};

// The serial port of the radio bus. It moves bytes and knows nothing of frames.
class SerialPort {
 public:
  virtual ~SerialPort() = default;
  // Opens the device at its line speed (1200 baud unless set otherwise), 8N1, no flow control, DTR
  // on, RTS off, exclusively. A missing device is error 68.
  virtual void open(const std::string& path, Location loc) = 0;
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
  // Descriptor to poll for readability; -1 while closed.
  virtual int fd() const = 0;
  // Moves what the device has into the receive buffer; true when new bytes arrived (never while
  // closed). Line errors and a hang-up are latched, not thrown, here.
  virtual bool fillReceiveBuffer() = 0;
  // Takes up to max bytes from the receive buffer. A latched line error or hang-up is error 57
  // at every read until the port is closed.
  virtual size_t read(uint8_t* buf, size_t max, Location loc) = 0;
  virtual size_t waiting() const = 0;
  // The bytes of the receive buffer, oldest first, where the port holds them, without taking
  // them: good until the port is next used. None while a line error or hang-up is latched: read()
  // has that to report first.
  virtual std::span<const uint8_t> peek() const = 0;
  // Takes the first n of the bytes peek() shows (no more than it shows) without copying them.
  virtual void skip(size_t n) = 0;
  virtual void write(std::span<const uint8_t> bytes, Location loc) = 0;
  // After a failed open(): what the operator can do about it (who holds the device, which group
  // may use it), in one sentence, or empty when there is nothing useful to say.
  virtual std::string openAdvice() const { return {}; }
};

// Monotonic time, in nanoseconds from an arbitrary origin.
class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual int64_t nowNs() = 0;
};

// The computer's clock in UTC, seconds since 1970. Quillon never sets it.
class WallClock {
 public:
  virtual ~WallClock() = default;
  virtual int64_t utcSeconds() = 0;
};

// Blocks until the keyboard or the serial port has input, a signal arrived, or the deadline (on
// the MonotonicClock) passed.
class IoWait {
 public:
  virtual ~IoWait() = default;
  virtual void wait(int keyFd, int serialFd, std::optional<int64_t> deadlineNs) = 0;
  // The same, also returning when a third descriptor (the rig-sharing connections) is readable.
  // nowNs: a time the caller read on the clock after the last wait returned, if it has one, which
  // the wait may take for the present instead of reading the clock again.
  virtual void wait(int keyFd, int serialFd, int sharingFd, std::optional<int64_t> deadlineNs,
                    std::optional<int64_t> nowNs) {
    (void)sharingFd;
    (void)nowNs;
    wait(keyFd, serialFd, deadlineNs);
  }
  // A termination signal (SIGTERM, SIGHUP, SIGINT) has arrived.
  virtual bool terminationRequested() = 0;
};

class InputFile {
 public:
  virtual ~InputFile() = default;
  // Next byte, or -1 at the end.
  virtual int get() = 0;
  virtual int peek() = 0;
  // The byte n places after the next one (peekAt(0) is peek()), or -1 past the end; nothing is
  // taken. Small n only: a few dozen bytes.
  virtual int peekAt(size_t n) = 0;
};

class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Writes all of it or fails; a failed write leaves what the file held before it intact.
  virtual void write(std::string_view bytes, Location loc) = 0;
  // A record that may wait for the next write, flush or close and go out in one system call
  // with the records around it. Each record is kept whole or not at all: a failure names the
  // location of the first record that did not reach the file whole.
  virtual void queue(std::string_view record, Location loc) { write(record, loc); }
  // Writes the queued records now.
  virtual void flush() {}
  // Completes the file: for a file created anew, this is when it replaces the old one.
  virtual void close(Location loc) = 0;
  // The byte the file ends with as written so far, queued records included; -1 when it is empty
  // or cannot be read back.
  virtual int lastByte() { return -1; }
  // Cuts the file's last byte off; false when nothing is cut (records are still queued, or the
  // file cannot be cut).
  virtual bool dropLastByte() { return false; }
};

// Files in the current directory.
class Files {
 public:
  virtual ~Files() = default;
  // A missing file is error 53.
  virtual std::unique_ptr<InputFile> openRead(const std::string& name, Location loc) = 0;
  // Created when missing.
  virtual std::unique_ptr<OutputFile> openAppend(const std::string& name, Location loc) = 0;
  // Written beside the old file, which is replaced only when close() succeeds.
  virtual std::unique_ptr<OutputFile> create(const std::string& name, Location loc) = 0;
  // The same in another directory, named by its path (for settings kept when the current one
  // cannot take them).
  virtual std::unique_ptr<OutputFile> createIn(const std::string& directory,
                                               const std::string& name, Location loc) = 0;
  // A missing file is error 53.
  virtual void remove(const std::string& name, Location loc) = 0;
  // The names of files in the current directory that begin with prefix and were changed after
  // the file reference was (all of them when it does not exist), newest first. Nothing when
  // the directory cannot be read.
  virtual std::vector<std::string> newerThan(const std::string& prefix,
                                             const std::string& reference) = 0;
  // Whether a name of the current directory stands for anything.
  virtual bool exists(const std::string& name) = 0;
  // A rescued file that has been told of is made read-only, which is how later runs know it
  // was; the file stays where it is.
  virtual bool isReadOnly(const std::string& name) = 0;
  virtual void makeReadOnly(const std::string& name) = 0;
};

// One print job: the bytes go to the printer command, wrapped at the printer width.
class PrintJob {
 public:
  virtual ~PrintJob() = default;
  virtual void write(std::string_view bytes, Location loc) = 0;
  // Waits for the printer command; a command that failed or could not start is error 24.
  virtual void finish(Location loc) = 0;
};

class Printer {
 public:
  virtual ~Printer() = default;
  virtual void setWidth(int columns) = 0;
  virtual std::unique_ptr<PrintJob> start(Location loc) = 0;
  // After a failed job: what the operator can do about it, in one sentence, or empty.
  virtual std::string failureAdvice() const { return {}; }
};

// The interactive command interpreter.
class Shell {
 public:
  virtual ~Shell() = default;
  // Runs it in the terminal as it is and waits for it to end. Not found is error 53.
  virtual void run(Location loc) = 0;
};

// The machine as the program reaches it.
struct Platform {
  Display& display;
  KeyInput& keys;
  SerialPort& serial;
  MonotonicClock& mono;
  WallClock& wall;
  IoWait& wait;
  Files& files;
  Printer& printer;
  Shell& shell;
};

}  // namespace quillon
