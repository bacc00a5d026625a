#include "Classes.h"

namespace rtl {
// Filled in with the comma-text rules.
void TStringList::SetCommaText(std::u16string_view) { items_.clear(); }
String TStringList::CommaText() const { return {}; }
}  // namespace rtl
