#pragma once
// The failure the catalog registration raises when it refuses a header or
// cannot store the catalog: the text already logged, with the database's
// own description when a statement failed.
#include <stdexcept>
#include <string>

#include "base/Result.h"

namespace zorvan::header {

class RegistrationError : public std::runtime_error {
 public:
  RegistrationError(int messageNumber, const std::string& text)
      : std::runtime_error(text), messageNumber_(messageNumber) {}
  // The number of the message that was logged for it.
  int messageNumber() const { return messageNumber_; }
  Result code() const { return E_FAIL; }

 private:
  int messageNumber_;
};

}  // namespace zorvan::header
