#include "operations/ReceiptFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "operations/Operations.h"

namespace kvarn {

namespace {
const std::string kBom = "\xEF\xBB\xBF";
}

Text DecodeReceipt(const std::string& bytes) {
    if (bytes.rfind(kBom, 0) == 0) return Cp1251FromUtf8(bytes.substr(kBom.size()));
    if (LooksLikeUtf8(bytes)) return Cp1251FromUtf8(bytes);
    return bytes;
}

Text LoadReceipt(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    struct stat st {};
    if (!in || stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        throw FileError("Cannot open file " + path);
    if (size_t(st.st_size) > kMemoCapacity * 4) throw FileError("Text exceeds memo capacity");
    std::ostringstream bytes;
    bytes << in.rdbuf();
    Text text = DecodeReceipt(bytes.str());
    if (text.size() > kMemoCapacity) throw FileError("Text exceeds memo capacity");
    return text;
}

void SaveReceipt(const std::string& path, const Text& memoText) {
    std::string data;
    for (const Text& line : MemoLines(memoText)) data += line + "\r\n";

    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) throw FileError("Cannot create file " + path);
    bool ok = true;
    for (size_t done = 0; ok && done < data.size();) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += size_t(n);
    }
    struct stat old {};
    fchmod(fd, stat(path.c_str(), &old) == 0 ? old.st_mode & 07777 : 0644);
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        throw FileError("Cannot create file " + path);
    }
}

}  // namespace kvarn
