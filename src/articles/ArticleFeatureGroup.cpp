#include "articles/ArticleFeatureGroup.h"

namespace zorvan::articles {

ArticleFeatureGroup::ArticleFeatureGroup(int groupNameWidth, int groupIdWidth, int featureNameWidth,
                                         int featureValueWidth)
    : groupName_(groupNameWidth),
      groupId_(groupIdWidth),
      featureName_(featureNameWidth),
      featureValue_(featureValueWidth) {}

void ArticleFeatureGroup::SetText(std::string_view elementName, std::string_view text, UploadLog& log) {
  if (elementName == "FVALUE") {
    // The pieces of one FVALUE's text are joined; the value is complete at
    // the element's end.
    featureValue_.Append(text, log, elementName);
    valueOpen_ = true;
  } else if (elementName == "FNAME") {
    featureName_.Assign(text, log, elementName);
  } else if (elementName == "REFERENCE_FEATURE_GROUP_NAME") {
    groupName_.Assign(text, log, elementName);
  } else if (elementName == "REFERENCE_FEATURE_GROUP_ID") {
    groupId_.Assign(text, log, elementName);
  }
}

void ArticleFeatureGroup::EndValue() {
  values_.push_back(featureValue_.str());
  featureValue_.Clear();
  valueOpen_ = false;
}

void ArticleFeatureGroup::EndFeature() {
  // A value whose end was not reported (the text alone was handed over)
  // still belongs to this feature.
  if (valueOpen_) EndValue();
  // A feature without a value gives nothing to write and takes no name.
  if (!values_.empty()) {
    auto [entry, inserted] = features_.try_emplace(featureName_.str());
    if (inserted) {
      entry->second = std::move(values_);
    } else {
      repeated_.push_back({featureName_.str(), std::move(values_)});
    }
  }
  // Nothing of this feature carries over to the next one.
  values_.clear();
  featureName_.Clear();
}

std::size_t ArticleFeatureGroup::ValueCount() const {
  std::size_t count = 0;
  for (const auto& [name, values] : features_) count += values.size();
  for (const RepeatedFeature& feature : repeated_) count += feature.values.size();
  return count;
}

}  // namespace zorvan::articles
