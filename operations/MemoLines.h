// The print memo's text as lines.
#pragma once

#include <vector>

#include "protocol/Cp1251.h"

namespace kvarn {

// CR LF, CR and LF all break a line, and an empty last line (the text ends in a line break)
// is not a line.
std::vector<Text> MemoLines(const Text& text);

}  // namespace kvarn
