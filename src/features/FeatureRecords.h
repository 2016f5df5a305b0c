#pragma once
// The records of the FEATURE_SYSTEM section: the feature group being read and
// up to ten of its templates. Their Save operations write them as PROPERTYGROUP,
// PROPERTY and PROPSBYPROPGROUP rows, reusing rows that exist already.
#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "base/BoundedText.h"
#include "base/Result.h"
#include "bmecat/Attributes.h"
#include "bmecat/PendingObject.h"

namespace zorvan {
class UploadLog;
}
namespace zorvan::db {
class ColumnSizes;
class Connection;
}  // namespace zorvan::db
namespace zorvan::bmecat {
class CatalogStore;
struct RunValues;
}  // namespace zorvan::bmecat

namespace zorvan::features {

// dataType of a template.
inline constexpr std::int32_t kFreeEntry = 1;  // values are typed in freely
inline constexpr std::int32_t kListed = 3;     // values are collected as a list

inline constexpr int kTemplateBatchSize = 10;

// The capacities of the bounded text fields.
struct FeatureWidths {
  int featureGroupId = 0;    // PROPERTYGROUP.PROPERTYGROUPFEATUREID
  int featureGroupName = 0;  // PROPERTYGROUP.PROPERTYGROUPNAME
  int propertyName = 0;      // PROPERTY.PROPERTYNAME

  static FeatureWidths From(db::ColumnSizes& sizes);
};

// What the records need of the run: the log, the store (for the catalog
// header's supplier) and the run-wide values (listedProperties).
struct FeatureEnvironment {
  UploadLog& log;
  bmecat::CatalogStore& store;
  bmecat::RunValues& values;
};

class FeatureGroupRecord : public bmecat::PendingObject {
 public:
  FeatureGroupRecord(const FeatureEnvironment& environment, const FeatureWidths& widths);
  // Its fields point at its owner_.
  FeatureGroupRecord(const FeatureGroupRecord&) = delete;
  FeatureGroupRecord& operator=(const FeatureGroupRecord&) = delete;

  // FEATURE_GROUP_ID and FEATURE_GROUP_NAME are appended; others are ignored.
  // Whether the group takes the element (FEATURE_GROUP_ID, FEATURE_GROUP_NAME).
  bool SetValue(std::string_view elementName, std::string_view text);
  void Reset();

  // Finds the supplier's PROPERTYGROUP row by its feature group id or inserts
  // it, and sets propertyGroupId. Logs failures; always returns S_OK.
  Result Save(db::Connection* catalog, db::Connection* common) override;

  std::int32_t propertyGroupId() const { return propertyGroupId_; }
  const std::string& featureGroupId() const { return featureGroupId_.str(); }
  const std::string& featureGroupName() const { return featureGroupName_.str(); }
  // What names the feature group after a cut warning of one of its texts.
  const FieldOwner* owner() const { return &owner_; }

 private:
  FeatureEnvironment environment_;
  std::int32_t propertyGroupId_ = 0;
  BoundedText featureGroupId_;
  // Names the feature group in the line that follows a cut warning.
  FieldOwner owner_;
  BoundedText featureGroupName_;
};

class FeatureTemplateRecord : public bmecat::PendingObject {
 public:
  FeatureTemplateRecord(const FeatureEnvironment& environment, const FeatureWidths& widths);

  // FT_NAME is appended, FT_ORDER read as a number; the text of any other
  // element marks the template as free entry when `attributes` (those of its
  // FEATURE_TEMPLATE) hold type="free_entry".
  // Whether the template takes the element's text (FT_NAME, FT_ORDER).
  bool SetValue(std::string_view elementName, std::string_view text, const bmecat::AttributeTable& attributes);
  // The `type` attribute of the FEATURE_TEMPLATE start tag: "free_entry"
  // gives dataType 1, anything else leaves it.
  void SetTemplateType(std::string_view type);
  void Reset();

  // Finds the PROPERTY row by name or inserts it, sets propertyId, and enters
  // a new listed property into listedProperties. Logs failures; returns S_OK.
  Result Save(db::Connection* catalog, db::Connection* common) override;

  std::int32_t propertyId() const { return propertyId_; }
  std::int32_t order() const { return order_; }
  std::int32_t dataType() const { return dataType_; }
  const std::string& name() const { return name_.str(); }
  // The feature group the template belongs to, named after a cut of FT_NAME.
  void SetOwner(const FieldOwner* owner) { name_.SetOwner(owner); }

 private:
  FeatureEnvironment environment_;
  std::int32_t propertyId_ = 0;
  std::int32_t order_ = 0;
  std::int32_t dataType_ = kListed;
  BoundedText name_;
};

// Which part of the section a text belongs to.
enum FeatureContext : int {
  kBeforeGroups = 0,
  kInGroup = 1,
  kInTemplate = 2,
};

// Reset kinds.
inline constexpr int kResetTemplates = 2;
inline constexpr int kResetAll = 1;

class FeatureSystemRecord : public bmecat::PendingObject {
 public:
  FeatureSystemRecord(const FeatureEnvironment& environment, const FeatureWidths& widths);
  // Its templates point at its group's owner.
  FeatureSystemRecord(const FeatureSystemRecord&) = delete;
  FeatureSystemRecord& operator=(const FeatureSystemRecord&) = delete;

  // Routes one text: context 1 to the group, context 2 to the template slot
  // `templateIndex` (0 to 9; other indexes are ignored), other contexts nowhere.
  void SetValue(std::string_view elementName, std::string_view text, const bmecat::AttributeTable& attributes,
                int context, int templateIndex);
  // Names a value no column takes: in context 1 or 2 as the group's, else as
  // the feature system's.
  void NoteUnloaded(std::string_view elementName, std::string_view text, int context);
  // The template slot at `index` (0 to 9), or nullptr.
  FeatureTemplateRecord* Template(int index);
  // kResetTemplates empties the template slots; kResetAll also the group.
  Result Reset(int kind);

  // Saves the group, then every template in use with its mapping to the group.
  Result Save(db::Connection* catalog, db::Connection* common) override;
  // Finds or inserts the PROPSBYPROPGROUP row of the template and the group.
  Result MapPropertyToGroup(db::Connection* catalog, const FeatureTemplateRecord& featureTemplate);

  const FeatureGroupRecord& group() const { return group_; }
  int templateCount() const { return templateCount_; }
  const FeatureTemplateRecord& templateAt(int index) const { return templates_.at(static_cast<std::size_t>(index)); }

 private:
  FeatureEnvironment environment_;
  FeatureGroupRecord group_;
  std::array<FeatureTemplateRecord, kTemplateBatchSize> templates_;
  int templateCount_ = 0;
};

// Logs what the database said about a failure (message 286).
void LogFailureDetail(UploadLog& log, int level, const std::exception& failure);

}  // namespace zorvan::features
