#pragma once
// One ARTICLE_FEATURES block of an article: the feature group it refers to
// (by name, by id, or both) and its features, each name with its values in
// document order, ordered by the name's character code.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/BoundedText.h"

namespace zorvan {
class UploadLog;
}

namespace zorvan::articles {

class ArticleFeatureGroup {
 public:
  // A FEATURE that repeats the FNAME of an earlier one of the block: its
  // values are not taken, and the writer names them in the log.
  struct RepeatedFeature {
    std::string name;
    std::vector<std::string> values;
  };

  ArticleFeatureGroup(int groupNameWidth, int groupIdWidth, int featureNameWidth, int featureValueWidth);

  // The record the texts belong to, for the line after a cut warning.
  void SetOwner(const FieldOwner* owner) {
    for (BoundedText* field : {&groupName_, &groupId_, &featureName_, &featureValue_}) field->SetOwner(owner);
  }

  // Text of REFERENCE_FEATURE_GROUP_NAME, REFERENCE_FEATURE_GROUP_ID or FNAME
  // replaces the field; text of FVALUE is added to the value being read.
  void SetText(std::string_view elementName, std::string_view text, UploadLog& log);
  // End of one FVALUE: its text becomes the next value of the feature.
  void EndValue();
  // End of one FEATURE: its name and values enter the map and the next
  // feature starts empty. A name that is there already keeps its first
  // values; the repeated ones are kept aside in repeated().
  void EndFeature();

  // The FNAME of the feature being read.
  const std::string& featureName() const { return featureName_.str(); }
  const std::string& groupName() const { return groupName_.str(); }
  const std::string& groupId() const { return groupId_.str(); }
  const std::map<std::string, std::vector<std::string>>& features() const { return features_; }
  const std::vector<RepeatedFeature>& repeated() const { return repeated_; }
  // How many values the block holds, the repeated ones included.
  std::size_t ValueCount() const;

 private:
  BoundedText groupName_;
  BoundedText groupId_;
  BoundedText featureName_;
  BoundedText featureValue_;
  // An FVALUE whose text has come and whose end has not.
  bool valueOpen_ = false;
  std::vector<std::string> values_;
  std::map<std::string, std::vector<std::string>> features_;
  std::vector<RepeatedFeature> repeated_;
};

}  // namespace zorvan::articles
