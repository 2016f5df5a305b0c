#pragma once
// The nodes this run has written into the catalog of a new-catalog document.
// The group writer's look-up of a parent node and the group map's look-up of
// a group's category ("SELECT NODEID / CATEGORYID FROM CATALOGNODE WHERE
// CATALOGID = ? AND GROUPID = ?", first row) are answered from them where
// nothing but this run's own writes can have decided the answer; everywhere
// else the database is asked, as it is when the optimisations are off.
//
// Answers are given only while all of this holds:
//  - the connection's optimisations are on and the document is a new catalog;
//  - when the knowledge started (before the run's first node), the catalog
//    had no node (one query); since then every node of the catalog was
//    written by the group writer, which reports each one here, and none of
//    its statements failed;
//  - every group id written is ASCII, and the one asked for is too; where
//    two group ids might be equal for the database without being the same
//    text (case, trailing blanks), the database is asked.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zorvan::db {
class Connection;
}

namespace zorvan::bmecat {

class RunNodes {
 public:
  // Before the group writer looks a parent up or writes a node: starts the
  // knowledge with its one query the first time.
  void BeforeNodeWrite(std::int32_t catalogDbId, int transactionKind, db::Connection* connection);
  // A node the group writer has written: its identity and category (0: none).
  void NoteNode(std::int32_t catalogDbId, int transactionKind, std::string_view groupId, std::int32_t nodeId,
                std::int32_t categoryId);

  // The look-ups' answers: the NODEID or CATEGORYID, -1 when there is none
  // (or it is NULL); nullopt when only the database can tell.
  std::optional<std::int32_t> NodeOf(std::int32_t catalogDbId, int transactionKind, std::string_view groupId) const;
  std::optional<std::int32_t> CategoryOf(std::int32_t catalogDbId, int transactionKind,
                                         std::string_view groupId) const;

  // Ends the knowledge for the rest of the run.
  void Stop();

  bool Answering() const { return state_ == State::Answering; }

 private:
  enum class State { NotStarted, Answering, Stopped };
  struct Node {
    std::string groupId;
    std::int32_t nodeId = 0;
    std::int32_t categoryId = 0;
  };
  // The node of exactly this group id when it is the only one written that
  // the database might take for it; nullptr with `none` set when there is
  // no such node at all.
  const Node* Find(std::int32_t catalogDbId, int transactionKind, std::string_view groupId, bool& none) const;

  State state_ = State::NotStarted;
  std::int32_t catalogDbId_ = 0;
  // Lenient key (ASCII lower case, trailing blanks and tabs removed) -> the
  // nodes written under it.
  std::unordered_map<std::string, std::vector<Node>> nodes_;
};

}  // namespace zorvan::bmecat
