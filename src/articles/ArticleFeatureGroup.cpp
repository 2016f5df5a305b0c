#include "articles/ArticleFeatureGroup.h"

namespace zorvan::articles {

ArticleFeatureGroup::ArticleFeatureGroup(int groupNameWidth, int featureNameWidth, int featureValueWidth)
    : groupName_(groupNameWidth), featureName_(featureNameWidth), featureValue_(featureValueWidth) {}

void ArticleFeatureGroup::SetText(std::string_view elementName, std::string_view text, UploadLog& log) {
  if (elementName == "REFERENCE_FEATURE_GROUP_NAME") {
    groupName_.Assign(text, log, elementName);
  } else if (elementName == "FNAME") {
    featureName_.Assign(text, log, elementName);
  } else if (elementName == "FVALUE") {
    featureValue_.Assign(text, log, elementName);
  }
}

void ArticleFeatureGroup::EndFeature() { features_.emplace(featureName_.str(), featureValue_.str()); }

}  // namespace zorvan::articles
