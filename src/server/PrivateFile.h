#pragma once
// Writing a file that may hold passwords (the configuration store).
#include <string>

namespace zorvan::server {

// Writes `contents` to `path`, readable by its owner only (mode 0600 from
// the start). The file is written beside its final name, synced and renamed
// into place, so that a failure leaves any old file intact. false with
// `error` set on failure.
bool WritePrivateFile(const std::string& path, const std::string& contents, std::string& error);

}  // namespace zorvan::server
