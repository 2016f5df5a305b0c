#include "bmecat/ChunkChannel.h"

#include <utility>

namespace zorvan::bmecat {

ChunkChannel::ChunkChannel(std::size_t capacity, std::size_t bufferBytes)
    : capacity_(capacity == 0 ? 1 : capacity), bufferBytes_(bufferBytes) {}

std::string ChunkChannel::TakeEmpty() {
  {
    std::lock_guard lock(mutex_);
    if (!empty_.empty()) {
      std::string buffer = std::move(empty_.back());
      empty_.pop_back();
      return buffer;
    }
  }
  // A new buffer grows as it is filled: a small document never takes the
  // whole size, and a buffer given back keeps what it grew to.
  return std::string();
}

bool ChunkChannel::Push(std::string&& buffer) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return cancelled_.load(std::memory_order_relaxed) || full_.size() < capacity_; });
  if (cancelled_.load(std::memory_order_relaxed)) return false;
  full_.push_back(std::move(buffer));
  changed_.notify_all();
  return true;
}

void ChunkChannel::Finish() {
  std::lock_guard lock(mutex_);
  finished_ = true;
  changed_.notify_all();
}

bool ChunkChannel::Pop(std::string& buffer) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !full_.empty() || finished_; });
  if (full_.empty()) return false;
  buffer = std::move(full_.front());
  full_.pop_front();
  changed_.notify_all();
  return true;
}

void ChunkChannel::GiveBack(std::string&& buffer) {
  // A buffer that one long text has grown far beyond the usual size is
  // freed rather than kept.
  if (buffer.capacity() > 2 * bufferBytes_) return;
  buffer.clear();
  std::lock_guard lock(mutex_);
  if (empty_.size() <= capacity_) empty_.push_back(std::move(buffer));
}

void ChunkChannel::Cancel() {
  std::lock_guard lock(mutex_);
  cancelled_.store(true, std::memory_order_relaxed);
  changed_.notify_all();
}

}  // namespace zorvan::bmecat
