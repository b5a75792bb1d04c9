// The register's answer as it arrives on the line, built by hand for tests: ACK, STX, the
// length, the body (command code, result code, data) and the check byte.
#pragma once

#include <cstdint>
#include <vector>

namespace kvarn::test {

inline std::vector<uint8_t> RegisterAnswer(const std::vector<uint8_t>& body) {
    std::vector<uint8_t> a;
    a.reserve(body.size() + 4);
    a.push_back(0x06);
    a.push_back(0x02);
    a.push_back(uint8_t(body.size()));
    uint8_t check = uint8_t(body.size());
    for (uint8_t b : body) {
        a.push_back(b);
        check ^= b;
    }
    a.push_back(check);
    return a;
}

}  // namespace kvarn::test
