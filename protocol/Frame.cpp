/*
 * Builds a password frame at run time; its length byte counts the command, four password bytes and
 * the data.
 */
#include "protocol/Frame.h"

namespace kvarn {

std::vector<uint8_t> BuildFrame(uint8_t command, std::initializer_list<uint8_t> data) {
    std::vector<uint8_t> f{ctl::STX, uint8_t(data.size() + 5), command};
    f.insert(f.end(), kPassword.begin(), kPassword.end());
    f.insert(f.end(), data.begin(), data.end());
    f.push_back(CheckByte(f, f.size()));
    return f;
}

}  // namespace kvarn
