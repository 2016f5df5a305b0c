/*
 * Keeps a stack of open elements and decides at a start tag, from the parent's run of same-named
 * siblings, whether the element passes, is held or is dropped. Emit then sends the event to
 * target_ or, while holdingDepth_ is set, copies it into held_. Held events leave when the run
 * closes without a sibling in the preferred language, or earlier, under not-chosen names, when
 * such a sibling arrives. Ownership of held events is recorded as a stack depth, so a run has to
 * be chosen from, closed and released while its parent is on top.
 */
#include "bmecat/Reading2005.h"

#include "base/EqualsIgnoringCase.h"
#include "bmecat/Dispatcher.h"
#include "bmecat/Vocabulary2005.h"

namespace zorvan::bmecat {
namespace {

// A missing attribute counts as false; blanks around the value are trimmed and "TRUE" is accepted
// like "true".
bool IsTrue(const std::string* value) {
  if (value == nullptr) return false;
  const std::string_view text = TrimXmlText(*value);
  return EqualsIgnoringCase(text, "true") || text == "1";
}

}  // namespace

// An empty part is written as "-", so the name keeps three parts: NAME without a language, with
// deu taken, gives "NAME - deu".
std::string NotChosenName(std::string_view name12, std::string_view language, std::string_view chosenLanguage) {
  std::string name(name12);
  name += ' ';
  name += language.empty() ? std::string_view("-") : language;
  name += ' ';
  name += chosenLanguage.empty() ? std::string_view("-") : chosenLanguage;
  return name;
}

// The parts are views into `name`, so they must not be used after that string changes or goes
// away.
std::optional<NotChosenParts> SplitNotChosenName(std::string_view name) {
  const std::size_t first = name.find(' ');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = name.find(' ', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  return NotChosenParts{name.substr(0, first), name.substr(first + 1, second - first - 1), name.substr(second + 1)};
}

// May grow frames_ and so move the entries, which makes earlier Frame pointers and references
// invalid. Entries are reused: the name keeps its old value until the caller assigns it, and the
// run's name and first language until a run opens.
Reading2005::Frame& Reading2005::Push() {
  if (frames_.size() == depth_) frames_.emplace_back();
  Frame& frame = frames_[depth_++];
  frame.mapped = {};
  frame.dropped = false;
  frame.notChosenName.clear();
  frame.catalogLanguage = false;
  frame.preferred = false;
  frame.run.open = false;
  frame.run.chosen = false;
  frame.run.count = 0;
  return frame;
}

// Called with the parent on top; returns what becomes of the new child.
Reading2005::Choice Reading2005::Choose(Frame& parent, std::string_view name, const Attributes& attributes) {
  // The header's LANGUAGE elements are told apart by their default attribute, other elements by
  // lang. An element with neither criterion passes and leaves the run as it is.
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
    // Only the first preferred sibling has to settle the held ones: header LANGUAGEs are discarded
    // by setting the count to 0, other texts are marked lost for StartElement to hand on.
    if (!run.chosen) {
      run.chosen = true;
      // A header LANGUAGE only says which language the catalog is in.
      if (heldOwner_ == depth_ && headerLanguage) heldCount_ = 0;
      else if (heldOwner_ == depth_ && heldCount_ > 0) heldLost_ = true;
    }
    return Choice::Pass;
  }
  // With catalog language deu and siblings eng, fra, deu: eng is held, fra is dropped, deu passes
  // and sets heldLost_. Had deu not come, CloseRun would deliver eng.
  if (run.chosen) return Choice::Drop;
  // Texts compare by language rather than position, so several values in the first language are
  // all held together.
  const bool first = headerLanguage ? run.count == 1 : EqualsIgnoringCase(*language, run.firstLanguage);
  if (!first) return Choice::Drop;
  // depth_ is still the parent's depth here, which is what CloseRun compares with.
  heldOwner_ = depth_;
  return Choice::Hold;
}

Result Reading2005::CloseRun(Frame& parent) {
  if (!parent.run.open) return S_OK;
  parent.run.open = false;
  if (heldOwner_ != depth_) return S_OK;
  // The state is reset before anything is handed on, so a failure midway leaves nothing to be
  // delivered twice. The entries stay in held_ for reuse.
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

std::string_view Reading2005::ChosenLanguage(const Frame& parent) const {
  return catalogLanguage_.empty() ? std::string_view(parent.run.firstLanguage) : std::string_view(catalogLanguage_);
}

Result Reading2005::PassHeldAsNotChosen() {
  heldLost_ = false;
  const std::size_t count = heldCount_;
  heldCount_ = 0;
  heldOwner_ = 0;
  // The parent is still on top, because the preferred sibling has not been pushed yet.
  const Frame* parent = Top();
  const std::string chosen(parent != nullptr ? ChosenLanguage(*parent) : std::string_view());
  // The names of the open held elements, for their end tags.
  std::vector<std::string> open;
  for (std::size_t i = 0; i < count; ++i) {
    HeldEvent& event = held_[i];
    if (event.kind == EventKind::StartElement) {
      const std::string* language = event.attributes.Find("lang");
      if (!SplitNotChosenName(event.text)) {
        // The new name has to be built before the attributes are cleared, since `language` points
        // into them.
        event.text = NotChosenName(event.text, language != nullptr ? std::string_view(*language) : "", chosen);
        event.attributes.Clear();
      }
      // End events carry the old name, so each takes the renamed start tag from this stack, which
      // keeps nested tags paired.
      open.push_back(event.text);
    } else if (event.kind == EventKind::EndElement && !open.empty()) {
      event.text = std::move(open.back());
      open.pop_back();
    }
    const Result result = HandOn(event, target_);
    if (Failed(result)) return result;
  }
  return S_OK;
}

// Sends the event on at once when nothing is being held, otherwise stores a copy, as the caller's
// views need not outlive the call. Null attributes mean none.
Result Reading2005::Emit(EventKind kind, std::string_view text, const Attributes* attributes) {
  if (holdingDepth_ == 0) {
    switch (kind) {
      case EventKind::StartElement: return target_.StartElement(text, attributes != nullptr ? *attributes : noAttributes_);
      case EventKind::EndElement: return target_.EndElement(text);
      case EventKind::Characters: return target_.Characters(text);
    }
    return S_OK;
  }
  // heldCount_ says how many entries are in use; those beyond it are old ones to be overwritten,
  // hence the Clear below.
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
  // Dropped without a name means a surplus header LANGUAGE: its whole content disappears without
  // an event.
  if (parent != nullptr && parent->dropped && parent->notChosenName.empty()) {
    Push().dropped = true;
    return S_OK;
  }
  if (parent != nullptr && parent->dropped) {
    // Inside an element in a language not taken: named in that language too.
    const std::optional<NotChosenParts> parts = SplitNotChosenName(parent->notChosenName);
    const std::string name =
        NotChosenName(localName, parts ? parts->language : std::string_view(), parts ? parts->chosenLanguage : "");
    Frame& frame = Push();
    frame.dropped = true;
    frame.name.assign(localName);
    frame.notChosenName = name;
    return Emit(EventKind::StartElement, frame.notChosenName, nullptr);
  }
  Choice choice = Choice::Pass;
  bool catalogLanguage = false;
  std::string_view mapped = localName;
  std::string chosenLanguage;  // the language taken, for an element dropped
  if (parent != nullptr) {
    // Only neighbours form a run. A sibling of another name ends it, and a later element of the
    // first name starts a new one.
    if (parent->run.open && parent->run.name != localName) {
      const Result closed = CloseRun(*parent);
      if (Failed(closed)) return closed;
    }
    // Inside a held element everything is held with it.
    if (holdingDepth_ == 0) choice = Choose(*parent, localName, attributes);
    // The losers go out before the preferred element's own start tag, so their tags do not end up
    // inside it.
    if (heldLost_) {
      const Result passed = PassHeldAsNotChosen();
      if (Failed(passed)) return passed;
      parent = Top();
    }
    catalogLanguage = localName == "LANGUAGE" && parent->name == "CATALOG";
    mapped = Name12Of(parent->name, localName, attributes);
    // Copied into a string, because the view may point into the parent's frame, which Push can
    // move.
    if (choice == Choice::Drop) chosenLanguage.assign(ChosenLanguage(*parent));
  } else {
    mapped = Name12Of({}, localName, attributes);
  }
  // The parent's entry may move now.
  Frame& frame = Push();
  frame.name.assign(localName);
  // The same data pointer means the name was not translated. Keeping that view would leave it
  // dangling after the call, so Name12 falls back on the frame's own copy.
  if (mapped.data() != localName.data()) frame.mapped = mapped;
  frame.catalogLanguage = catalogLanguage;
  frame.preferred = catalogLanguage && IsTrue(attributes.Find("default"));
  if (choice == Choice::Drop && catalogLanguage) {
    frame.dropped = true;
    return S_OK;
  }
  if (choice == Choice::Drop) {
    // The readers get it under a name of its own, to name it in the log.
    const std::string* language = attributes.Find("lang");
    const std::string name =
        NotChosenName(frame.Name12(), language != nullptr ? std::string_view(*language) : "", chosenLanguage);
    frame.dropped = true;
    frame.notChosenName = name;
    return Emit(EventKind::StartElement, frame.notChosenName, nullptr);
  }
  // Set before Emit, so that the start tag itself is held along with its content.
  if (choice == Choice::Hold) holdingDepth_ = depth_;
  return Emit(EventKind::StartElement, frame.Name12(), &attributes);
}

Result Reading2005::EndElement(std::string_view localName) {
  Frame* frame = Top();
  if (frame == nullptr) return target_.EndElement(localName);
  if (frame->dropped) {
    const Result result = frame->notChosenName.empty() ? S_OK
                                                       : Emit(EventKind::EndElement, frame->notChosenName, nullptr);
    --depth_;
    return result;
  }
  // Held children must come out before their parent's end tag, and while depth_ still matches
  // heldOwner_.
  Result result = CloseRun(*frame);
  if (!Failed(result)) result = Emit(EventKind::EndElement, frame->Name12(), nullptr);
  // Reset only after Emit, so the held element's end tag is stored too.
  if (holdingDepth_ == depth_) holdingDepth_ = 0;
  --depth_;
  return result;
}

Result Reading2005::Characters(std::string_view text) {
  Frame* frame = Top();
  if (frame != nullptr && frame->dropped)
    return frame->notChosenName.empty() ? S_OK : Emit(EventKind::Characters, text, nullptr);
  if (frame != nullptr && frame->catalogLanguage) {
    const std::string_view language = TrimXmlText(text);
    // The first LANGUAGE text is taken for the time being, and one marked as default replaces it:
    // eng followed by a default deu ends as deu.
    if (!language.empty() && ((frame->preferred && !catalogLanguagePreferred_) || catalogLanguage_.empty())) {
      catalogLanguage_.assign(language);
      catalogLanguagePreferred_ = frame->preferred;
    }
  }
  return Emit(EventKind::Characters, text, nullptr);
}

}  // namespace zorvan::bmecat
