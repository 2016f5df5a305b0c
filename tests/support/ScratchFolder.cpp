/*
 * Makes a uniquely named folder, writes files into it and removes the whole tree in the
 * destructor.
 */
#include "support/ScratchFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include <gtest/gtest.h>

namespace zorvan::testsupport {

ScratchFolder::ScratchFolder(std::string_view prefix) {
  std::string base = ::testing::TempDir();
  if (base.empty()) base = "/tmp/";
  // The base /tmp with the prefix zorvan- gives the pattern /tmp/zorvan-XXXXXX.
  if (base.back() != '/') base += '/';
  std::string pattern = base + std::string(prefix) + "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot make a scratch folder " + pattern + ": " + std::strerror(errno));
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  // With an error code remove_all reports failure without throwing, as a destructor needs.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchFolder::Write(const std::string& name, std::string_view contents) const {
  const std::string file = File(name);
  // The stream closes with this statement, so the contents are written out before the path is
  // returned.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << contents;
  return file;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace zorvan::testsupport
