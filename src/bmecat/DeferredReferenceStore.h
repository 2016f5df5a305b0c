#pragma once
// The article references that wait for the end of the document, kept outside
// the process's memory: a catalog of a million articles may defer a million
// references, so only their texts wait, in a private temporary database whose
// page cache is small, while what they share (their kind) stays in memory once.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bmecat/DeferredReference.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zorvan::bmecat {

class DeferredReferenceStore {
 public:
  DeferredReferenceStore();
  ~DeferredReferenceStore();
  DeferredReferenceStore(DeferredReferenceStore&&) noexcept;
  DeferredReferenceStore& operator=(DeferredReferenceStore&&) noexcept;
  DeferredReferenceStore(const DeferredReferenceStore&) = delete;
  DeferredReferenceStore& operator=(const DeferredReferenceStore&) = delete;

  // Keeps a reference of `productId`, after those kept for it before.
  void Put(std::int32_t productId, std::shared_ptr<DeferredReferenceKind> kind, const DeferredReferenceTexts& texts);
  // Keeps a reference object as it is (it waits in memory).
  void Put(std::int32_t productId, std::unique_ptr<DeferredReference> reference);

  // Drops every reference kept for `productId` (its references are written
  // anew, or the product is gone).
  void Drop(std::int32_t productId);

  // Hands every kept reference to `resolve` in ascending product id order
  // (those of one product in the order kept), dropping each before it is
  // handed over: when `resolve` throws, only the references not handed over
  // yet remain.
  void Drain(const std::function<void(std::int32_t productId, DeferredReference& reference)>& resolve);

  // Drops every kept reference and the temporary database.
  void Clear() noexcept;
  std::size_t Size() const;

  // The same, in the manner of the ordered map this store replaces
  // (`store[id] = reference` keeps one more reference of the product).
  struct FirstEntry {};
  class Node {
   public:
    Node(std::int32_t key, std::unique_ptr<DeferredReference> mapped) : key_(key), mapped_(std::move(mapped)) {}
    std::int32_t key() const { return key_; }
    std::unique_ptr<DeferredReference>& mapped() { return mapped_; }

   private:
    std::int32_t key_;
    std::unique_ptr<DeferredReference> mapped_;
  };
  class Slot {
   public:
    Slot(DeferredReferenceStore& store, std::int32_t key) : store_(store), key_(key) {}
    Slot& operator=(std::unique_ptr<DeferredReference> reference) {
      store_.Put(key_, std::move(reference));
      return *this;
    }

   private:
    DeferredReferenceStore& store_;
    std::int32_t key_;
  };
  FirstEntry begin() const { return {}; }
  // Removes and returns the first reference of the lowest product id; the
  // store must not be empty.
  Node extract(FirstEntry);
  Slot operator[](std::int32_t key) { return Slot(*this, key); }
  void clear() noexcept { Clear(); }
  std::size_t size() const { return Size(); }
  bool empty() const { return Size() == 0; }

 private:
  struct Database;
  // Where a reference stands in the drain's order.
  struct Position {
    std::int64_t productId = 0;
    std::int64_t sequence = 0;
  };
  struct Row {
    std::int32_t productId = 0;
    std::int64_t sequence = 0;
    std::int64_t kindIndex = 0;
    DeferredReferenceTexts texts;
  };

  Database& Open();
  std::int64_t IndexOf(std::shared_ptr<DeferredReferenceKind> kind);
  std::vector<Row> ReadFrom(const Position& after, int limit) const;
  void DropUpTo(const Position& last);
  std::unique_ptr<DeferredReference> Bind(Row row) const;

  std::unique_ptr<Database> database_;
  std::vector<std::shared_ptr<DeferredReferenceKind>> kinds_;
  std::uint64_t puts_ = 0;  // how many references were ever kept
};

// Referring PRODUCTID -> the references kept for it, in ascending key order.
using DeferredReferences = DeferredReferenceStore;

}  // namespace zorvan::bmecat
