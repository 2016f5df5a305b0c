#pragma once
// Reads a BMEcat 2005 document into the readers of 1.2: every element reaches
// the reader under its 1.2 name (Vocabulary2005), and of a text given in
// several languages (siblings of one name told apart by their `lang`
// attribute) the reader gets the catalog's language, or where the document
// has none in it, the language of the first. Of the header's LANGUAGE
// elements the reader gets the one marked default="true", else the first; it
// is the catalog's language. Everything else passes unchanged, in document
// order (a text held back while its siblings are looked at follows them).
// A text in a language not taken reaches the reader under a name no document
// can give (NotChosenName), so that the reader names it in the log.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bmecat/Attributes.h"
#include "bmecat/DocumentEvents.h"
#include "bmecat/HeldEvent.h"
#include "bmecat/SectionReader.h"

namespace zorvan::bmecat {

// The name an element in a language not taken reaches the readers under:
// its 1.2 name, its language and the language taken, apart by spaces (which
// no XML name holds).
std::string NotChosenName(std::string_view name12, std::string_view language, std::string_view chosenLanguage);

// The parts of such a name; none for any other name.
struct NotChosenParts {
  std::string_view element, language, chosenLanguage;
};
std::optional<NotChosenParts> SplitNotChosenName(std::string_view name);

class Reading2005 final : public DocumentEvents {
 public:
  explicit Reading2005(DocumentEvents& target) : target_(target) {}

  Result StartElement(std::string_view localName, const Attributes& attributes) override;
  Result EndElement(std::string_view localName) override;
  Result Characters(std::string_view text) override;
  Result Refuse(const DocumentFault& fault) override { return target_.Refuse(fault); }

  // The catalog's language as the header has named it so far (empty: none).
  const std::string& CatalogLanguage() const { return catalogLanguage_; }

 private:
  // What becomes of an element of a run of siblings in several languages.
  enum class Choice { Pass, Hold, Drop };

  // A run of siblings of one name in several languages, kept by their parent.
  struct LanguageRun {
    bool open = false;
    std::string name;       // the siblings' 2005 name
    std::string firstLanguage;
    bool chosen = false;    // one in the preferred language has been passed on
    int count = 0;
  };

  struct Frame {
    std::string name;              // 2005 name
    std::string_view mapped;       // 1.2 name: a literal of the table, or empty for `name`
    bool dropped = false;          // in a language not taken (or inside such an element)
    std::string notChosenName;     // its name for the readers when dropped
    bool catalogLanguage = false;  // a LANGUAGE of the header's CATALOG
    bool preferred = false;        // that LANGUAGE says default="true"
    LanguageRun run;               // of this element's children
    std::string_view Name12() const {
      if (!notChosenName.empty()) return notChosenName;
      return mapped.empty() ? std::string_view(name) : mapped;
    }
  };

  Frame* Top() { return depth_ > 0 ? &frames_[depth_ - 1] : nullptr; }
  Frame& Push();
  Choice Choose(Frame& parent, std::string_view name, const Attributes& attributes);
  // Ends the run of `parent`'s children: what was held is passed on when no
  // sibling in the preferred language came.
  Result CloseRun(Frame& parent);
  // The held siblings of a run that now has one in the preferred language
  // are handed on under their names of a language not taken.
  Result PassHeldAsNotChosen();
  // The language a run of `parent`'s children is taken in.
  std::string_view ChosenLanguage(const Frame& parent) const;
  Result Emit(EventKind kind, std::string_view text, const Attributes* attributes);

  DocumentEvents& target_;
  // The open elements; entries above depth_ keep their storage for later ones.
  std::vector<Frame> frames_;
  std::size_t depth_ = 0;
  // The held elements of the one run that holds (with everything inside them).
  std::vector<HeldEvent> held_;
  std::size_t heldCount_ = 0;
  // The depth of the parent whose run holds them, 0 when none.
  std::size_t heldOwner_ = 0;
  // The depth of the element being held, 0 when none.
  std::size_t holdingDepth_ = 0;
  // Set by Choose when the held siblings lost to one in the preferred language.
  bool heldLost_ = false;
  std::string catalogLanguage_;
  bool catalogLanguagePreferred_ = false;
  const Attributes noAttributes_;
};

}  // namespace zorvan::bmecat
