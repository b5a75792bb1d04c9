/*
 * Converts one byte from CP1251 to UTF-8 with iconv, opening and closing a converter on each call;
 * a conversion error gives an empty string.
 */
#include <iconv.h>

#include "tests/SystemCodepage.h"

namespace kvarn::test {

std::string SystemCp1251ToUtf8(unsigned char byte) {
    iconv_t cd = iconv_open("UTF-8", "CP1251");
    char in[1] = {char(byte)};
    char out[8] = {};
    char* ip = in;
    char* op = out;
    size_t il = 1, ol = sizeof out;
    const size_t rc = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    return rc == size_t(-1) ? std::string() : std::string(out, op);
}

}  // namespace kvarn::test
