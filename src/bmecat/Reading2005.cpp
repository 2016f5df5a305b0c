#include "bmecat/Reading2005.h"

#include "base/EqualsIgnoringCase.h"
#include "bmecat/Dispatcher.h"
#include "bmecat/Vocabulary2005.h"

namespace zorvan::bmecat {
namespace {

bool IsTrue(const std::string* value) {
  if (value == nullptr) return false;
  const std::string_view text = TrimXmlText(*value);
  return EqualsIgnoringCase(text, "true") || text == "1";
}

}  // namespace

Reading2005::Frame& Reading2005::Push() {
  if (frames_.size() == depth_) frames_.emplace_back();
  Frame& frame = frames_[depth_++];
  frame.mapped = {};
  frame.dropped = false;
  frame.catalogLanguage = false;
  frame.preferred = false;
  frame.run.open = false;
  frame.run.chosen = false;
  frame.run.count = 0;
  return frame;
}

// Called with the parent on top; returns what becomes of the new child.
Reading2005::Choice Reading2005::Choose(Frame& parent, std::string_view name, const Attributes& attributes) {
  const bool headerLanguage = name == "LANGUAGE" && parent.name == "CATALOG";
  const std::string* language = headerLanguage ? nullptr : attributes.Find("lang");
  if (!headerLanguage && language == nullptr) return Choice::Pass;
  LanguageRun& run = parent.run;
  if (!run.open) {
    run.open = true;
    run.name.assign(name);
    run.firstLanguage.assign(language != nullptr ? std::string_view(*language) : std::string_view());
    run.chosen = false;
    run.count = 0;
  }
  ++run.count;
  const bool preferred = headerLanguage ? IsTrue(attributes.Find("default"))
                                        : !catalogLanguage_.empty() && EqualsIgnoringCase(*language, catalogLanguage_);
  if (preferred) {
    // The header names one catalog language; a text may come in it more
    // than once (several values of one feature).
    if (headerLanguage && run.chosen) return Choice::Drop;
    if (!run.chosen) {
      run.chosen = true;
      if (heldOwner_ == depth_) heldCount_ = 0;
    }
    return Choice::Pass;
  }
  if (run.chosen) return Choice::Drop;
  const bool first = headerLanguage ? run.count == 1 : EqualsIgnoringCase(*language, run.firstLanguage);
  if (!first) return Choice::Drop;
  heldOwner_ = depth_;
  return Choice::Hold;
}

Result Reading2005::CloseRun(Frame& parent) {
  if (!parent.run.open) return S_OK;
  parent.run.open = false;
  if (heldOwner_ != depth_) return S_OK;
  const std::size_t count = heldCount_;
  heldCount_ = 0;
  heldOwner_ = 0;
  if (parent.run.chosen) return S_OK;
  for (std::size_t i = 0; i < count; ++i) {
    const Result result = HandOn(held_[i], target_);
    if (Failed(result)) return result;
  }
  return S_OK;
}

Result Reading2005::Emit(EventKind kind, std::string_view text, const Attributes* attributes) {
  if (holdingDepth_ == 0) {
    switch (kind) {
      case EventKind::StartElement: return target_.StartElement(text, attributes != nullptr ? *attributes : noAttributes_);
      case EventKind::EndElement: return target_.EndElement(text);
      case EventKind::Characters: return target_.Characters(text);
    }
    return S_OK;
  }
  if (held_.size() == heldCount_) held_.emplace_back();
  HeldEvent& event = held_[heldCount_++];
  event.kind = kind;
  event.text.assign(text);
  event.attributes.Clear();
  if (attributes != nullptr)
    for (const auto& [name, value] : attributes->Items()) event.attributes.Add(name, value);
  return S_OK;
}

Result Reading2005::StartElement(std::string_view localName, const Attributes& attributes) {
  Frame* parent = Top();
  if (parent != nullptr && parent->dropped) {
    Push().dropped = true;
    return S_OK;
  }
  Choice choice = Choice::Pass;
  bool catalogLanguage = false;
  std::string_view mapped = localName;
  if (parent != nullptr) {
    if (parent->run.open && parent->run.name != localName) {
      const Result closed = CloseRun(*parent);
      if (Failed(closed)) return closed;
    }
    // Inside a held element everything is held with it.
    if (holdingDepth_ == 0) choice = Choose(*parent, localName, attributes);
    catalogLanguage = localName == "LANGUAGE" && parent->name == "CATALOG";
    mapped = Name12Of(parent->name, localName, attributes);
  } else {
    mapped = Name12Of({}, localName, attributes);
  }
  // The parent's entry may move now.
  Frame& frame = Push();
  frame.name.assign(localName);
  if (mapped.data() != localName.data()) frame.mapped = mapped;
  frame.catalogLanguage = catalogLanguage;
  frame.preferred = catalogLanguage && IsTrue(attributes.Find("default"));
  if (choice == Choice::Drop) {
    frame.dropped = true;
    return S_OK;
  }
  if (choice == Choice::Hold) holdingDepth_ = depth_;
  return Emit(EventKind::StartElement, frame.Name12(), &attributes);
}

Result Reading2005::EndElement(std::string_view localName) {
  Frame* frame = Top();
  if (frame == nullptr) return target_.EndElement(localName);
  if (frame->dropped) {
    --depth_;
    return S_OK;
  }
  Result result = CloseRun(*frame);
  if (!Failed(result)) result = Emit(EventKind::EndElement, frame->Name12(), nullptr);
  if (holdingDepth_ == depth_) holdingDepth_ = 0;
  --depth_;
  return result;
}

Result Reading2005::Characters(std::string_view text) {
  Frame* frame = Top();
  if (frame != nullptr && frame->dropped) return S_OK;
  if (frame != nullptr && frame->catalogLanguage) {
    const std::string_view language = TrimXmlText(text);
    if (!language.empty() && ((frame->preferred && !catalogLanguagePreferred_) || catalogLanguage_.empty())) {
      catalogLanguage_.assign(language);
      catalogLanguagePreferred_ = frame->preferred;
    }
  }
  return Emit(EventKind::Characters, text, nullptr);
}

}  // namespace zorvan::bmecat
