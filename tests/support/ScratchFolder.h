#pragma once
// A scratch folder per test and whole-file reading, shared by the test binaries.
#include <string>
#include <string_view>

namespace zorvan::testsupport {

// A folder of its own under the test temp dir (unique, so test binaries may
// run in parallel), removed with everything in it at the end. Raises
// std::runtime_error when the folder cannot be made.
class ScratchFolder {
 public:
  explicit ScratchFolder(std::string_view prefix = "zorvan-");
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  // The path of `name` inside the folder.
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // Writes `contents` as they are to `name` inside the folder; returns its path.
  std::string Write(const std::string& name, std::string_view contents) const;

 private:
  std::string path_;
};

// The bytes of a file as they are on disk; empty when it cannot be read.
std::string ReadFile(const std::string& path);

}  // namespace zorvan::testsupport
