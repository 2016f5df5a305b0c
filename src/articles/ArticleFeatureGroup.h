#pragma once
// One ARTICLE_FEATURES block of an article: the feature group it names and
// its features, name to value, ordered by the name's character code.
#include <map>
#include <string>
#include <string_view>

#include "base/BoundedText.h"

namespace zorvan {
class UploadLog;
}

namespace zorvan::articles {

class ArticleFeatureGroup {
 public:
  ArticleFeatureGroup(int groupNameWidth, int featureNameWidth, int featureValueWidth);

  // Text of REFERENCE_FEATURE_GROUP_NAME, FNAME or FVALUE: replaces the field.
  void SetText(std::string_view elementName, std::string_view text, UploadLog& log);
  // End of one FEATURE: the current name and value enter the map; a name
  // that is there already keeps its first value.
  void EndFeature();

  const std::string& groupName() const { return groupName_.str(); }
  const std::string& featureName() const { return featureName_.str(); }
  const std::string& featureValue() const { return featureValue_.str(); }
  const std::map<std::string, std::string>& features() const { return features_; }

 private:
  BoundedText groupName_;
  BoundedText featureName_;
  BoundedText featureValue_;
  std::map<std::string, std::string> features_;
};

}  // namespace zorvan::articles
