// "Поиск ФР": every port of the port box at every speed of the speed box, until the register
// answers the ENQ probe; then connect there. Ports are probed at the same time, each on a line
// of its own, each at its speeds in order with its pause after each probe; the result is what
// trying one combination after the other would find: the first answering one in the order of
// ports, then speeds.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "protocol/Link.h"
#include "serial/PortNames.h"

namespace kvarn {

// A port of the box with the device it means, resolved once for the whole search.
struct SearchPort {
    Text name;
    std::optional<std::string> device;  // none: the name means no device
};

struct SearchResult {
    bool found = false;
    bool stopped = false;  // the operator stopped it
    Text port, speed;
};

// The ports as the box lists them, each resolved by the rule given.
std::vector<SearchPort> ResolveSearchPorts(const std::vector<Text>& names,
                                           const PortResolver& resolver);

// A register that answered the last probe is connected again at port and speed as they
// stand (the boxes' texts); otherwise every combination is tried.
SearchResult Search(RegisterLink& link, const Text& port, const Text& speed,
                    const std::vector<SearchPort>& ports, const std::vector<Text>& speeds);

// "Поиск фискального регистратора: COM3, 9600 (17 из 63)".
Text SearchStepText(const SearchStep& step);

}  // namespace kvarn
