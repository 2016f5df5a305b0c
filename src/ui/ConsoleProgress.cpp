/*
 * Shows the progress of an upload or validation on one console line that is rewritten in place.
 * The constructor prints an opening sentence, Update passes a line from ProgressLine to Show at
 * limited intervals, and Close ends the line. shownLength_ links the Show calls, and out_ turns
 * null on Close, after which Update and Show do nothing.
 */
#include "ui/ConsoleProgress.h"

namespace zorvan::ui {
namespace {

constexpr int kUploadSentence = 172;
constexpr int kValidationSentence = 174;
constexpr int kProgressOfTotal = 166;
constexpr int kProgressNoTotal = 169;
constexpr auto kMinimumInterval = std::chrono::milliseconds(200);

double Megabytes(std::uint64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// German writes a decimal comma: the decimal points of the formatted numbers
// (a point between two digits) become commas; the sentence's full stop stays.
std::string WithDecimalMark(std::string text, Language language) {
  if (language != Language::German) return text;
  // The bounds give each tested point a neighbour on both sides, so both index reads stay in
  // range.
  for (std::size_t i = 1; i + 1 < text.size(); ++i)
    if (text[i] == '.' && IsDigit(text[i - 1]) && IsDigit(text[i + 1])) text[i] = ',';
  return text;
}

}  // namespace

std::string ProgressLine(const MessageTable& messages, std::uint64_t bytesRead, std::uint64_t totalBytes,
                         std::int64_t articlesSaved) {
  const long articles = static_cast<long>(articlesSaved);
  if (totalBytes == 0)
    return WithDecimalMark(FormatText(messages.Text(kProgressNoTotal), Megabytes(bytesRead), articles),
                           messages.language());
  // Capped so the line can't pass 100 percent. 25 of 200 bytes gives 12, as the division drops the
  // fraction.
  const std::uint64_t shown = bytesRead > totalBytes ? totalBytes : bytesRead;
  const int percent = static_cast<int>(shown * 100 / totalBytes);
  return WithDecimalMark(
      FormatText(messages.Text(kProgressOfTotal), Megabytes(shown), Megabytes(totalBytes), percent, articles),
      messages.language());
}

ConsoleProgress::ConsoleProgress(const MessageTable& messages, ProgressMode mode, std::FILE* out)
    : messages_(messages), out_(out) {
  Show(messages_.Text(mode == ProgressMode::Upload ? kUploadSentence : kValidationSentence));
}

ConsoleProgress::~ConsoleProgress() { Close(); }

void ConsoleProgress::Update(std::uint64_t bytesRead, std::uint64_t totalBytes, std::int64_t articlesSaved) {
  if (out_ == nullptr) return;
  const auto now = std::chrono::steady_clock::now();
  const bool finished = totalBytes != 0 && bytesRead >= totalBytes;
  // Updates less than 200 ms after the last one shown are dropped, but a finished count is shown
  // at once. With a total of 0 nothing counts as finished.
  if (!finished && now - lastShown_ < kMinimumInterval) return;
  lastShown_ = now;
  Show(ProgressLine(messages_, bytesRead, totalBytes, articlesSaved));
}

void ConsoleProgress::Show(const std::string& text) {
  if (out_ == nullptr) return;
  // Rewrite the line in place; blanks cover the rest of a longer earlier text.
  std::string line = "\r" + text;
  if (text.size() < shownLength_) line.append(shownLength_ - text.size(), ' ');
  shownLength_ = text.size();
  std::fputs(line.c_str(), out_);
  std::fflush(out_);
}

void ConsoleProgress::Close() {
  if (out_ == nullptr) return;
  if (shownLength_ > 0) {
    std::fputs("\n", out_);
    std::fflush(out_);
  }
  // Makes a second Close, such as the destructor's after an explicit one, write nothing. The
  // stream itself is left open.
  out_ = nullptr;
}

}  // namespace zorvan::ui
