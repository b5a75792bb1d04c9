// Receipt files and the memo's lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "operations/DateTimeText.h"
#include "operations/InputError.h"
#include "operations/ReceiptFile.h"
#include "operations/Texts.h"
#include "protocol/HexText.h"
#include "protocol/Messages.h"
#include "tests/OperationsFixture.h"

namespace kvarn {
namespace {

using namespace test;

// SaveReceipt ends every line, the last one included, with CR LF. LoadReceipt returns those bytes
// as they stand.
TEST(ReceiptFiles, ReadAndWrite) {
    const std::string dir = testing::TempDir() + "/receipts";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/r.txt";
    SaveReceipt(path, W("ИТОГ\n  \nend"));
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), W("ИТОГ\r\n  \r\nend\r\n"));
    EXPECT_EQ(LoadReceipt(path), W("ИТОГ\r\n  \r\nend\r\n"));

    // A leading UTF-8 byte order mark is dropped on load, and a lone CR is kept.
    std::ofstream(dir + "/utf8.txt") << "\xEF\xBB\xBFИТОГ\n";
    EXPECT_EQ(LoadReceipt(dir + "/utf8.txt"), W("ИТОГ\n"));
    std::ofstream(dir + "/plain.txt") << "ИТОГ\r";
    EXPECT_EQ(LoadReceipt(dir + "/plain.txt"), W("ИТОГ\r"));

    EXPECT_THROW(LoadReceipt(dir + "/missing.txt"), FileError);
    try {
        // Saving into a directory that does not exist throws FileError with the path in its text.
        // The earlier file stays as it was.
        SaveReceipt(dir + "/no/such/dir/x.txt", "x");
        ADD_FAILURE();
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file " + dir + "/no/such/dir/x.txt");
    }
    EXPECT_EQ(LoadReceipt(path), W("ИТОГ\r\n  \r\nend\r\n"));  // the old file survives
    // A file one byte over kMemoCapacity is refused on load.
    std::ofstream(dir + "/big.txt") << std::string(kMemoCapacity + 1, 'x');
    EXPECT_THROW(LoadReceipt(dir + "/big.txt"), FileError);
}

// CR LF, CR and LF each end a line, and a break at the very end adds no empty line. So "\n" is one
// empty line, and "a\n\n" is "a" and "".
TEST(MemoLinesTest, BreaksAndTheLastEmptyLine) {
    EXPECT_EQ(MemoLines(""), std::vector<Text>());
    EXPECT_EQ(MemoLines("\n"), std::vector<Text>({""}));
    EXPECT_EQ(MemoLines("a\r\nb\rc\nd"), std::vector<Text>({"a", "b", "c", "d"}));
    EXPECT_EQ(MemoLines("a\n\n"), std::vector<Text>({"a", ""}));
}

}  // namespace
}  // namespace kvarn
