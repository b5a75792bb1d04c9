// Operator input that the program refuses before anything goes on the line: a date that is
// not in the calendar, a speed that is not in the list. The message names what is wrong.
#pragma once

#include <stdexcept>

#include "protocol/Cp1251.h"

namespace kvarn {

class InputError : public std::runtime_error {
  public:
    explicit InputError(const Text& message) : std::runtime_error(message) {}
};

}  // namespace kvarn
