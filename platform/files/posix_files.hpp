#pragma once
// The program's files: plain names in the current directory, read in bounded chunks, appended
// record by record, or created anew beside the old file and swapped in only when complete.
//
// A full disk shows as a write that fails part-way; the file is then cut back to its size
// before that write, so earlier records survive whole. The constructor ignores SIGXFSZ for the
// whole process, so a file-size limit is a failed write (61) and not the end of the program.

#include <memory>
#include <string>

#include "platform/platform.hpp"

namespace quillon {

class PosixFiles : public Files {
 public:
  PosixFiles();

  // 53 missing, 70 not allowed, 64 not a plain file name, 75 otherwise (not a regular file).
  std::unique_ptr<InputFile> openRead(const std::string& name, Location loc) override;
  // Write failures: 61 disk full, 70 write-protected or not allowed, 57 with a device report
  // when the disk itself fails.
  std::unique_ptr<OutputFile> openAppend(const std::string& name, Location loc) override;
  // Writes into NAME.XXXXXX beside the file NAME stands for (past symbolic links, so a link
  // stays a link); close() makes it durable and renames it over that file, whose mode it keeps.
  // A file with several hard links, or in a directory that may not be written, is rewritten in
  // place instead, with its old content written back when that fails.
  std::unique_ptr<OutputFile> create(const std::string& name, Location loc) override;
  std::unique_ptr<OutputFile> createIn(const std::string& directory, const std::string& name,
                                       Location loc) override;
  void remove(const std::string& name, Location loc) override;
  std::vector<std::string> newerThan(const std::string& prefix,
                                     const std::string& reference) override;
  bool exists(const std::string& name) override;
  // By the owner's write permission; a file that cannot be looked at counts as read-only.
  bool isReadOnly(const std::string& name) override;
  void makeReadOnly(const std::string& name) override;

  static constexpr size_t kReadChunk = 4096;
};

}  // namespace quillon
