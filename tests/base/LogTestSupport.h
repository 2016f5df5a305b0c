#pragma once
// Scratch folders and file reading for the log tests.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/ScratchFolder.h"

namespace zorvan::basetest {

// A folder of its own under the test temp dir, removed at the end.
using testsupport::ScratchFolder;

// The bytes of a file, as they are on disk.
inline std::string ReadBytes(const std::string& path) { return testsupport::ReadFile(path); }

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace zorvan::basetest
