#pragma once
// "Did you mean ...?": the names nearest to a mistyped one, so that an error
// can say what was probably meant instead of only that it is wrong.
#include <string>
#include <vector>

namespace pcpos::cli {

// Edit distance between two names, ignoring case; a swap of two neighbouring
// letters counts as one edit, as it is one slip of the fingers.
std::size_t NameDistance(const std::string& a, const std::string& b);

// The names close enough to `typed` to be what was meant, nearest first, at
// most three: within one edit for a short name, a third of its length for a
// longer one; failing that, the names `typed` begins (three letters or more).
std::vector<std::string> NearestNames(const std::string& typed, const std::vector<std::string>& names);

// "; did you mean 'a'?" or "; did you mean 'a' or 'b'?", empty for none.
std::string DidYouMean(const std::vector<std::string>& nearest);

}  // namespace pcpos::cli
