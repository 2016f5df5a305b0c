#pragma once
// The hand-over of event buffers from the parsing thread to the loading
// thread: at most `capacity` full buffers wait, so that the parser runs ahead
// of the load by a bounded amount of memory whatever the document's size.
// Emptied buffers go back to the parsing thread to be filled again.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace zorvan::bmecat {

class ChunkChannel {
 public:
  // `capacity` full buffers wait at most; a buffer is sent once it holds
  // `bufferBytes` (one event may take it beyond).
  ChunkChannel(std::size_t capacity, std::size_t bufferBytes);

  std::size_t BufferBytes() const { return bufferBytes_; }

  // Parsing side. An empty buffer, from those given back or a new one.
  std::string TakeEmpty();
  // Waits for room, then hands `buffer` over; false (and the buffer dropped)
  // once the loading side has cancelled.
  bool Push(std::string&& buffer);
  // No further buffer comes.
  void Finish();
  // Whether the loading side has stopped reading: the parser should stop.
  bool Cancelled() const { return cancelled_.load(std::memory_order_relaxed); }

  // Loading side. Waits for the next buffer; false once the parsing side has
  // finished and every buffer has been taken.
  bool Pop(std::string& buffer);
  // Gives a read buffer back for reuse.
  void GiveBack(std::string&& buffer);
  // Stops the hand-over: the parsing side's Push returns false from now on.
  void Cancel();

 private:
  const std::size_t capacity_;
  const std::size_t bufferBytes_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> full_;
  std::vector<std::string> empty_;
  bool finished_ = false;
  std::atomic<bool> cancelled_{false};
};

}  // namespace zorvan::bmecat
