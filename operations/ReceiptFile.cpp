/*
 * Loads receipt text from a path or an open descriptor, capping the read at what the memo can hold
 * once decoded. UTF-8 input, with or without a byte order mark, is converted to CP1251, and any
 * other bytes are kept as they are. Saving writes the memo's lines, each ended with CR LF, through
 * an atomic file write. Every failure in either direction is thrown as FileError naming the file.
 */
#include "operations/ReceiptFile.h"

#include "operations/MemoLines.h"
#include "settings/FileIo.h"

namespace kvarn {

namespace {
const std::string kBom = "\xEF\xBB\xBF";
}

Text DecodeReceipt(const std::string& bytes) {
    // The rfind at position 0 only tests whether the bytes start with the mark; the mark is
    // dropped before conversion.
    if (bytes.rfind(kBom, 0) == 0) return Cp1251FromUtf8(bytes.substr(kBom.size()));
    if (LooksLikeUtf8(bytes)) return Cp1251FromUtf8(bytes);
    // Bytes that are not UTF-8 are taken as CP1251 already.
    return bytes;
}

namespace {

// Bytes of a file or a stream, at most what the memo can take once decoded (UTF-8 takes up to
// four bytes a character).
constexpr size_t kMaxFileBytes = kMemoCapacity * 4;

Text Decoded(const FileRead& read, const std::string& name) {
    switch (read.status) {
        case FileRead::Ok:
            break;
        case FileRead::TooLarge:
            throw FileError("Text exceeds memo capacity");
        case FileRead::NotRegular:
            throw FileError("Cannot open file " + name + ": not a regular file");
        case FileRead::Missing:
        case FileRead::Unreadable:
            throw FileError("Cannot open file " + name);
    }
    Text text = DecodeReceipt(read.bytes);
    // The read cap only bounds the raw bytes: a file of single-byte CP1251 text up to four times
    // kMemoCapacity passes the read but is still too large for the memo.
    if (text.size() > kMemoCapacity) throw FileError("Text exceeds memo capacity");
    return text;
}

}  // namespace

Text LoadReceipt(const std::string& path) {
    return Decoded(ReadBoundedFile(path, kMaxFileBytes), path);
}

Text LoadReceiptFrom(int fd, const std::string& name) {
    return Decoded(ReadBoundedDescriptor(fd, kMaxFileBytes), name);
}

void SaveReceipt(const std::string& path, const Text& memoText) {
    std::string data;
    // MemoLines drops an empty last line, so the file ends with exactly one CR LF after the last
    // line.
    for (const Text& line : MemoLines(memoText)) data += line + "\r\n";
    if (WriteFileAtomically(path, data, 0644, true) != 0)
        throw FileError("Cannot create file " + path);
}

}  // namespace kvarn
