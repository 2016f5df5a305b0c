#pragma once
// Schema validation of a document on a thread of its own, beside the read
// of ReadAhead: the parsing thread hands every block it feeds its own parser
// to this one as well, so the document is read once and parsed twice at the
// same time. This thread's parser has the validator plugged in and nothing
// else. Its reports (validity errors, libxml2's errors and refused entities)
// are marked with how many element events (start and end tags) the validator
// had begun when they came; the loading side hands on event N of its own
// parse only once the validator has begun event N, together with every report
// made before it. Both parsers get the same blocks, so each meets element
// event N in the same block: the loading side never waits for input the
// parsing thread has not yet handed over.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <libxml/xmlschemas.h>

#include "bmecat/EventChunk.h"

namespace zorvan::bmecat {

struct ValidationReport {
  enum class Kind { Validity, XmlError, RefusedEntity };
  Kind kind = Kind::Validity;
  // Element events the validator had begun when the report came.
  std::uint64_t elementEvents = 0;
  int level = 0;
  int line = 0;
  int column = 0;
  int code = 0;
  std::string text;  // the message, or the refused entity's URL

  RecordedXmlError Error() const { return RecordedXmlError{level, line, column, code, text}; }
};

class ValidationThread {
 public:
  // Starts the thread; `schema` (may be null) is the one `validator` was
  // made from, for the enumeration hint. Both outlive this object.
  ValidationThread(const std::string& documentName, xmlSchemaValidCtxtPtr validator, xmlSchemaPtr schema);
  // Cancels what is left and joins.
  ~ValidationThread();
  ValidationThread(const ValidationThread&) = delete;
  ValidationThread& operator=(const ValidationThread&) = delete;

  // Waits until the thread has made its parser and plugged the validator;
  // false when either failed (the thread has then ended).
  bool Ready();

  // Parsing side: a copy of the block fed to the parsing thread's parser,
  // `last` as given there. Waits while the thread is some blocks behind;
  // does nothing once it has ended.
  void Copy(const char* data, std::size_t size, bool last);
  // No further block comes (after the last, or because feeding stopped).
  void EndInput();

  // Loading side. Waits until the validator has begun `elementEvents`
  // element events or has ended; returns how many it has begun (all of the
  // document's once it has ended).
  std::uint64_t WaitBegun(std::uint64_t elementEvents);
  // The next report not yet taken that came before element event `before`
  // began; false when there is none (yet). Asked before every event: the
  // common answer costs no call.
  bool NextReport(std::uint64_t before, ValidationReport& report) {
    if (reportsTaken_ == reportCount_.load(std::memory_order_acquire)) return false;
    return TakeReport(before, report);
  }
  // Waits for the end of the thread.
  void WaitEnd();
  // After WaitEnd: whether the validator read the whole document (its last
  // block and no fatal error of the parser).
  bool SawWhole() const { return sawWhole_; }
  // Stops the validation: blocks are dropped, and the thread ends soon.
  void Cancel();
  // After WaitEnd: raises a failure of the thread itself (memory).
  void RethrowFailure() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  struct Block {
    std::string bytes;
    bool last = false;
  };
  class Events;

  void Run(const std::string& documentName);
  bool PopBlock(Block& block);
  bool TakeReport(std::uint64_t before, ValidationReport& report);
  void AddReport(ValidationReport report);
  void Began(std::uint64_t elementEvents);

  xmlSchemaValidCtxtPtr validator_;
  xmlSchemaPtr schema_;

  void NotifyEveryone();

  std::mutex mutex_;
  // The validator waits for blocks, the parsing side for room, the loading
  // side for the validator's progress, its readiness and its end: each is
  // woken only for its own wait.
  std::condition_variable blockGiven_;
  std::condition_variable blockTaken_;
  std::condition_variable progress_;
  std::deque<Block> blocks_;
  std::vector<std::string> spare_;
  bool inputEnded_ = false;
  bool cancelled_ = false;
  bool ready_ = false;
  bool setupFailed_ = false;
  std::vector<ValidationReport> reports_;
  std::size_t reportsTaken_ = 0;
  std::atomic<std::size_t> reportCount_{0};
  std::atomic<std::uint64_t> begun_{0};
  std::atomic<bool> ended_{false};
  // The element event at which a waiting loading side is to be woken.
  std::atomic<std::uint64_t> wakeAt_;
  bool starving_ = false;
  bool copyWaits_ = false;
  bool sawWhole_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace zorvan::bmecat
