#pragma once
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvan::bmecat {

// The attributes of a start tag, in document order: qualified name -> value.
class Attributes {
 public:
  void Add(std::string qualifiedName, std::string value) {
    items_.emplace_back(std::move(qualifiedName), std::move(value));
  }
  // The value of the attribute, or nullptr.
  const std::string* Find(std::string_view qualifiedName) const {
    for (const auto& [name, value] : items_)
      if (name == qualifiedName) return &value;
    return nullptr;
  }
  const std::vector<std::pair<std::string, std::string>>& Items() const { return items_; }
  bool empty() const { return items_.empty(); }
  // Empties the list and keeps its storage for the next start tag.
  void Clear() { items_.clear(); }

 private:
  std::vector<std::pair<std::string, std::string>> items_;
};

// The attribute table of the dispatch state: qualified name -> value, ordered.
using AttributeTable = std::map<std::string, std::string>;

}  // namespace zorvan::bmecat
