#pragma once
// The reader of the FEATURE_SYSTEM section: fills the feature system record
// with the group being read and up to ten of its templates, and has the store
// save it after every tenth template and at the end of every group.
#include <string_view>

#include "base/Result.h"
#include "bmecat/RunContext.h"
#include "bmecat/SectionReader.h"
#include "features/FeatureRecords.h"

namespace zorvan::features {

class FeatureSystemReader : public bmecat::SectionReader {
 public:
  explicit FeatureSystemReader(bmecat::RunContext& context) : context_(context) {}

  // Always S_OK; a failure raised while saving travels on and stops the document.
  Result OnEvent(std::string_view text, const bmecat::Attributes* attributes, bmecat::EventKind kind) override;

  int featureContext() const { return featureContext_; }
  int templatesStarted() const { return templatesStarted_; }

 private:
  // The store's record, made on first use; nullptr when it cannot be made.
  FeatureSystemRecord* Record();
  void SaveAndReset(int resetKind);

  bmecat::RunContext& context_;
  int featureContext_ = kBeforeGroups;
  int templatesStarted_ = 0;
};

}  // namespace zorvan::features
