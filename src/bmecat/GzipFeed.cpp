/*
 * Recognises gzip data and streams it through zlib into the push parser with two fixed buffers, so
 * memory does not grow with the file. FeedGzip refills the input when it is used up, inflates one
 * output block per pass and feeds it on at once. The loop ends at a read or zlib error, when the
 * parser fails, or when file and input are both used up; only then is the parser told that the
 * document is complete.
 */
#include "bmecat/GzipFeed.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

namespace zorvan::bmecat {

namespace {

constexpr std::size_t kInputBlock = 64 * 1024;
constexpr std::size_t kOutputBlock = 256 * 1024;
constexpr std::uint64_t kProgressStep = 1024 * 1024;
// Window bits for inflateInit2: the largest window, gzip wrapper only.
constexpr int kGzipWindowBits = 15 + 16;

// One inflate stream, ended whatever way the feed leaves.
class Inflater {
 public:
  Inflater() { ready_ = inflateInit2(&stream_, kGzipWindowBits) == Z_OK; }
  ~Inflater() {
    if (ready_) inflateEnd(&stream_);
  }
  // zlib's internal state belongs to this one z_stream; a copy would end the same state a second
  // time.
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  bool Ready() const { return ready_; }
  z_stream& Stream() { return stream_; }
  std::string Message(int code) const {
    if (stream_.msg != nullptr) return stream_.msg;
    const char* text = zError(code);
    return text != nullptr ? text : "zlib error";
  }

 private:
  // Zeroed because inflateInit2 reads the allocator and input fields: null allocators select
  // zlib's own.
  z_stream stream_{};
  bool ready_ = false;
};

FeedResult Failure(std::string text) {
  return FeedResult{FeedOutcome::ReadFailed, "gzip: " + std::move(text)};
}

}  // namespace

bool StartsWithGzipMagic(std::FILE* file) {
  unsigned char magic[2] = {0, 0};
  const std::size_t got = std::fread(magic, 1, sizeof magic, file);
  // Rewinding also clears the end-of-file mark that a file shorter than two bytes has just set.
  std::rewind(file);
  return got == sizeof magic && magic[0] == 0x1f && magic[1] == 0x8b;
}

FeedResult FeedGzip(std::FILE* file, std::uint64_t compressedTotal, XmlPushParser& parser,
                    const std::function<void(std::uint64_t, std::uint64_t)>& onBytes) {
  Inflater inflater;
  if (!inflater.Ready()) return Failure(inflater.Message(Z_MEM_ERROR));
  z_stream& stream = inflater.Stream();
  std::vector<unsigned char> input(kInputBlock);
  std::vector<unsigned char> output(kOutputBlock);
  std::uint64_t compressedRead = 0;
  std::uint64_t reported = 0;
  bool inputEnded = false;
  bool memberEnded = false;  // the last member read so far is complete

  for (;;) {
    if (stream.avail_in == 0 && !inputEnded) {
      const std::size_t got = std::fread(input.data(), 1, input.size(), file);
      // A short read means either the end of the file or an error; only ferror tells them apart.
      if (got < input.size() && std::ferror(file)) return FeedResult{FeedOutcome::ReadFailed, std::strerror(errno)};
      inputEnded = got < input.size();
      compressedRead += got;
      stream.next_in = input.data();
      stream.avail_in = static_cast<uInt>(got);
    }
    if (stream.avail_in == 0 && inputEnded) break;
    if (memberEnded) {
      // Another member follows (a concatenated gzip file): it continues the
      // same document.
      if (inflateReset(&stream) != Z_OK) return Failure(inflater.Message(Z_STREAM_ERROR));
      memberEnded = false;
    }
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    const int code = inflate(&stream, Z_NO_FLUSH);
    // Z_BUF_ERROR only says that no progress was possible with the present buffers; the next pass
    // brings new input or ends the loop.
    if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR) return Failure(inflater.Message(code));
    memberEnded = code == Z_STREAM_END;
    const std::size_t produced = output.size() - stream.avail_out;
    if (produced > 0) {
      parser.Feed(reinterpret_cast<const char*>(output.data()), produced, false);
      if (parser.Failed()) return FeedResult{FeedOutcome::Stopped, {}};
    }
    // Input comes in 64 KiB reads, so a report is due after 16 full ones.
    if (onBytes && compressedRead - reported >= kProgressStep) {
      reported = compressedRead;
      onBytes(compressedRead, compressedTotal);
    }
  }
  // An empty file ends here too, since no member was ever completed.
  if (!memberEnded) return Failure("the compressed data ends before the end of its stream (the file is cut off)");
  parser.Feed(nullptr, 0, true);
  if (onBytes) onBytes(compressedRead, compressedTotal);
  return FeedResult{parser.Failed() ? FeedOutcome::Stopped : FeedOutcome::Completed, {}};
}

}  // namespace zorvan::bmecat
