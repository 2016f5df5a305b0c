#include "bmecat/ValidationThread.h"

#include <chrono>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include <pthread.h>

#include "bmecat/EnumerationHint.h"
#include "bmecat/ReadAhead.h"
#include "bmecat/SchemaPlug.h"
#include "bmecat/XmlParser.h"

namespace zorvan::bmecat {

namespace {

// Eight blocks of 256 KiB: the validator may lag the parsing thread by two
// MiB of the document before the parsing thread waits. A parsing thread that
// waits is woken once half of them are taken, and then hands over several
// in a row, not one block per wake-up.
constexpr std::size_t kBlocksAhead = 8;
constexpr std::size_t kBlocksToResume = kBlocksAhead / 2;
// A loading side that has to wait is woken once the validator is this many
// element events further (about a hundred articles, less than one buffer of
// the loading side's events), not at every few articles: each wake-up costs
// both threads a system call and the loading side its warm caches.
constexpr std::uint64_t kWakeAfterEvents = 16384;
constexpr auto kRecheck = std::chrono::milliseconds(1);
constexpr std::uint64_t kNobodyWaits = std::numeric_limits<std::uint64_t>::max();

ValidationReport ReportOf(ValidationReport::Kind kind, const RecordedXmlError& error, std::uint64_t elementEvents) {
  return ValidationReport{kind,       elementEvents,          error.level, error.line, error.column,
                          error.code, std::string(error.text)};
}

}  // namespace

// The validator's parser's own callbacks, which the plugged validator calls
// before it handles each event: they count the element events and give the
// enumeration hint the value the validator checks next.
class ValidationThread::Events {
 public:
  Events(ValidationThread& owner, xmlSchemaPtr schema) : owner_(owner), hint_(schema) {}

  static void Install(xmlSAXHandler& sax) {
    sax.startElementNs = &OnStart;
    sax.endElementNs = &OnEnd;
    sax.characters = &OnText;
    sax.cdataBlock = &OnText;
    sax.ignorableWhitespace = &OnText;
  }
  std::uint64_t Count() const { return count_; }

 private:
  static Events* Of(void* context) { return static_cast<Events*>(XmlPushParser::OwnerOf(context)); }

  static void OnStart(void* context, const xmlChar* /*localName*/, const xmlChar* /*prefix*/, const xmlChar* /*uri*/,
                      int /*namespaceCount*/, const xmlChar** /*namespaces*/, int attributeCount,
                      int /*defaultedCount*/, const xmlChar** attributes) {
    Events* self = Of(context);
    if (self == nullptr) return;
    self->hint_.Restore();
    self->owner_.Began(++self->count_);
    self->text_.clear();
    self->leaf_ = true;
    self->textUsable_ = !self->hint_.Empty();
    // A start tag's attributes are checked together: only a single one is
    // offered. A raw value with a reference is not the value checked.
    if (attributeCount == 1 && self->textUsable_) {
      const std::string_view value(reinterpret_cast<const char*>(attributes[3]),
                                   static_cast<std::size_t>(attributes[4] - attributes[3]));
      if (value.find('&') == std::string_view::npos) self->hint_.Offer(value);
    }
  }

  static void OnEnd(void* context, const xmlChar* /*localName*/, const xmlChar* /*prefix*/, const xmlChar* /*uri*/) {
    Events* self = Of(context);
    if (self == nullptr) return;
    self->hint_.Restore();
    self->owner_.Began(++self->count_);
    // Only an element without children has its text checked as a value.
    if (self->leaf_ && self->textUsable_) self->hint_.Offer(self->text_);
    self->leaf_ = false;
    self->textUsable_ = false;
  }

  static void OnText(void* context, const xmlChar* text, int length) {
    Events* self = Of(context);
    if (self == nullptr) return;
    self->hint_.Restore();
    if (!self->textUsable_) return;
    const auto size = static_cast<std::size_t>(length < 0 ? 0 : length);
    if (self->text_.size() + size > EnumerationHint::kLongestValue) {
      self->textUsable_ = false;
      return;
    }
    self->text_.append(reinterpret_cast<const char*>(text), size);
  }

  ValidationThread& owner_;
  EnumerationHint hint_;
  std::uint64_t count_ = 0;
  std::string text_;
  bool leaf_ = false;
  bool textUsable_ = false;
};

ValidationThread::ValidationThread(const std::string& documentName, xmlSchemaValidCtxtPtr validator,
                                   xmlSchemaPtr schema)
    : validator_(validator), schema_(schema), wakeAt_(kNobodyWaits) {
  thread_ = std::thread([this, documentName] { Run(documentName); });
}

ValidationThread::~ValidationThread() {
  Cancel();
  if (thread_.joinable()) thread_.join();
}

void ValidationThread::Run(const std::string& documentName) {
  // Named for ps, top and profilers.
  pthread_setname_np(pthread_self(), "zorvan-validate");
  bool sawWhole = false;
  try {
    Events events(*this, schema_);
    const auto reportXmlError = [this, &events](const xmlError& error) {
      AddReport(ReportOf(ValidationReport::Kind::XmlError, RecordOf(error, ErrorText(error)), events.Count()));
    };
    // libxml2 keeps its error handlers per thread.
    ScopedXmlErrorSink unattached(reportXmlError);
    xmlSAXHandler sax = StreamingSaxHandler();
    Events::Install(sax);
    XmlPushParser parser(sax, &events, documentName);
    parser.OnError(reportXmlError);
    parser.OnRefusedEntity([this, &events](std::string_view url) {
      ValidationReport report;
      report.kind = ValidationReport::Kind::RefusedEntity;
      report.elementEvents = events.Count();
      report.text = std::string(url);
      AddReport(std::move(report));
    });
    std::optional<SchemaPlug> plug;
    if (parser.Valid()) {
      plug.emplace(parser, validator_, [this, &events](const RecordedXmlError& error) {
        AddReport(ReportOf(ValidationReport::Kind::Validity, error, events.Count()));
      });
    }
    const bool ready = plug && plug->Plugged();
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      ready_ = true;
      setupFailed_ = !ready;
    }
    progress_.notify_all();
    if (ready) {
      Block block;
      bool sawLast = false;
      while (PopBlock(block)) {
        parser.Feed(block.bytes.data(), block.bytes.size(), block.last);
        sawLast = sawLast || block.last;
        const std::lock_guard<std::mutex> lock(mutex_);
        spare_.push_back(std::move(block.bytes));
      }
      sawWhole = sawLast && !parser.Failed();
    }
  } catch (...) {
    failure_ = std::current_exception();
  }
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    sawWhole_ = sawWhole;
    ready_ = true;
    ended_.store(true);
  }
  NotifyEveryone();
}

void ValidationThread::NotifyEveryone() {
  blockGiven_.notify_all();
  blockTaken_.notify_all();
  progress_.notify_all();
}

bool ValidationThread::Ready() {
  std::unique_lock<std::mutex> lock(mutex_);
  progress_.wait(lock, [this] { return ready_; });
  return !setupFailed_ && !failure_;
}

void ValidationThread::Copy(const char* data, std::size_t size, bool last) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (blocks_.size() >= kBlocksAhead && !cancelled_ && !ended_.load()) {
    copyWaits_ = true;
    blockTaken_.wait(lock, [this] { return blocks_.size() <= kBlocksToResume || cancelled_ || ended_.load(); });
    copyWaits_ = false;
  }
  if (cancelled_ || ended_.load()) return;
  Block block;
  if (!spare_.empty()) {
    block.bytes = std::move(spare_.back());
    spare_.pop_back();
  }
  block.bytes.assign(data, size);
  block.last = last;
  blocks_.push_back(std::move(block));
  const bool wake = starving_;
  lock.unlock();
  if (wake) blockGiven_.notify_one();
}

void ValidationThread::EndInput() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    inputEnded_ = true;
  }
  blockGiven_.notify_all();
}

void ValidationThread::Cancel() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
  }
  NotifyEveryone();
}

bool ValidationThread::PopBlock(Block& block) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (blocks_.empty() && !inputEnded_ && !cancelled_) {
    // Nothing to do until the parsing thread hands more over: a loading
    // side waiting for this thread gets on meanwhile.
    starving_ = true;
    if (wakeAt_.load() != kNobodyWaits) progress_.notify_all();
    blockGiven_.wait(lock, [this] { return !blocks_.empty() || inputEnded_ || cancelled_; });
    starving_ = false;
  }
  if (cancelled_ || blocks_.empty()) return false;
  block = std::move(blocks_.front());
  blocks_.pop_front();
  const bool wake = copyWaits_ && blocks_.size() <= kBlocksToResume;
  lock.unlock();
  if (wake) blockTaken_.notify_one();
  return true;
}

void ValidationThread::AddReport(ValidationReport report) {
  const std::lock_guard<std::mutex> lock(mutex_);
  reports_.push_back(std::move(report));
  reportCount_.store(reports_.size(), std::memory_order_release);
}

void ValidationThread::Began(std::uint64_t elementEvents) {
  // Cheap at every event: a waiting loading side that this misses looks
  // again within kRecheck.
  begun_.store(elementEvents, std::memory_order_release);
  if (elementEvents < wakeAt_.load(std::memory_order_relaxed)) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    wakeAt_.store(kNobodyWaits);
  }
  progress_.notify_all();
}

std::uint64_t ValidationThread::WaitBegun(std::uint64_t elementEvents) {
  if (ended_.load()) return kNobodyWaits;
  std::uint64_t begun = begun_.load(std::memory_order_acquire);
  if (begun >= elementEvents) return begun;
  std::unique_lock<std::mutex> lock(mutex_);
  const std::uint64_t wakeAt = elementEvents + kWakeAfterEvents;
  wakeAt_.store(wakeAt);
  const auto far = [&] {
    begun = begun_.load(std::memory_order_acquire);
    return ended_.load() || begun >= wakeAt || (begun >= elementEvents && starving_);
  };
  while (!far()) progress_.wait_for(lock, kRecheck);
  wakeAt_.store(kNobodyWaits);
  return ended_.load() ? kNobodyWaits : begun;
}

bool ValidationThread::TakeReport(std::uint64_t before, ValidationReport& report) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (reports_[reportsTaken_].elementEvents >= before) return false;
  report = std::move(reports_[reportsTaken_]);
  ++reportsTaken_;
  return true;
}

void ValidationThread::WaitEnd() {
  std::unique_lock<std::mutex> lock(mutex_);
  progress_.wait(lock, [this] { return ended_.load(); });
}

}  // namespace zorvan::bmecat
