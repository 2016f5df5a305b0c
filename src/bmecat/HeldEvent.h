#pragma once
// An element event kept back by a 2005 reading stage (its own copy of the
// name or text and the attributes), and handing it on once it is decided.
#include <string>

#include "base/Result.h"
#include "bmecat/Attributes.h"
#include "bmecat/DocumentEvents.h"
#include "bmecat/SectionReader.h"

namespace zorvan::bmecat {

struct HeldEvent {
  EventKind kind = EventKind::Characters;
  std::string text;  // element name or text
  Attributes attributes;
};

// Gives the held event to `target` as it came.
inline Result HandOn(const HeldEvent& event, DocumentEvents& target) {
  switch (event.kind) {
    case EventKind::StartElement: return target.StartElement(event.text, event.attributes);
    case EventKind::EndElement: return target.EndElement(event.text);
    case EventKind::Characters: return target.Characters(event.text);
  }
  return S_OK;
}

}  // namespace zorvan::bmecat
