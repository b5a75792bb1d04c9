// The settings file: lines kept as they were, saves that leave no debris, and reads that never
// block or grow on something that is not a file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "settings/FileIo.h"
#include "settings/IniFile.h"
#include "settings/SavedSettings.h"

namespace kvarn {
namespace {

namespace fs = std::filesystem;

// Each test gets its own directory under the test temp dir, named by process id so parallel runs
// stay apart; it is wiped before use, so a crashed earlier run leaves nothing behind, and again on
// teardown.
class SettingsDir : public testing::Test {
  protected:
    SettingsDir()
        : dir(fs::path(testing::TempDir()) / ("kvarn-settings-" + std::to_string(getpid()))) {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~SettingsDir() override { fs::remove_all(dir); }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    fs::path dir;
};

// Parse and Text must round-trip untouched text byte for byte: a comment, CRLF and LF endings, a
// stray CR, a line with no '=', and a blank line all survive, while Set edits a key in place and
// appends an unknown section at the end.
TEST(IniFileText, KeepsEveryLineItDoesNotChange) {
    const std::string text =
        "; note\n[Ports]\nCOM3=/dev/ttyUSB0\r\nodd line\r\r\n\n[Comport]\n1=COM2\n";
    IniFile ini = IniFile::Parse(text);
    EXPECT_EQ(IniFile::Parse(ini.Text()).Text(), ini.Text());
    EXPECT_EQ(ini.Get("Ports", "COM3"), "/dev/ttyUSB0");
    ini.Set("Comport", "1", "COM4");
    ini.Set("Speed", "2", "9600");
    const std::string saved = ini.Text();
    EXPECT_NE(saved.find("odd line\r\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("[Comport]\n1=COM4\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("[Speed]\n2=9600\n"), std::string::npos) << saved;
}

TEST_F(SettingsDir, WhatIsNotARegularFileIsRefusedWithoutBlocking) {
    const std::string fifo = Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // One byte past kMaxSize, the smallest file that has to come back as TooLarge.
    std::ofstream(Path("big")) << std::string(IniFile::kMaxSize + 1, 'x');
    struct Case {
        std::string path;
        FileRead::Status status;
    } cases[] = {
        {fifo, FileRead::NotRegular},         {"/dev/zero", FileRead::NotRegular},
        {dir.string(), FileRead::NotRegular}, {Path("big"), FileRead::TooLarge},
        {Path("missing"), FileRead::Missing},
    };
    // Opening the FIFO for reading would wait for a writer and /dev/zero never ends, so each case
    // checks that the read returns a status instead of hanging, and that Load then yields empty
    // text.
    for (const auto& c : cases) {
        EXPECT_EQ(ReadBoundedFile(c.path, IniFile::kMaxSize).status, c.status) << c.path;
        std::string problem;
        const IniFile ini = IniFile::Load(c.path, &problem);
        EXPECT_EQ(ini.Text(), "");
        // Only a missing file is quiet, so a first run with no settings file reports no problem
        // while every refused path does.
        EXPECT_EQ(problem.empty(), c.status == FileRead::Missing) << c.path;
    }
    std::string problem;
    EXPECT_FALSE(LoadSettings(fifo, &problem).port);
    EXPECT_NE(problem.find("not a regular file"), std::string::npos);
}

// A save killed midway leaves its temporary file; the next save clears it, but never one
// that a living program is still writing.
TEST_F(SettingsDir, ASaveClearsTheTemporaryFilesOfDeadWriters) {
    const std::string ini = Path("Kvarn_print.ini");
    const std::string dead = ini + ".999999999.tmp";  // no such process
    const std::string alive = ini + ".1.tmp";         // init is always there
    std::ofstream(dead) << "half";
    std::ofstream(alive) << "busy";
    std::ofstream(Path("other.ini.999999999.tmp")) << "not ours";
    // The save runs the cleanup: the dead writer's file goes, the files of pid 1 and of another
    // settings name stay, and an empty string means success.
    EXPECT_EQ(SaveSettings(ini, "COM3", "9600"), "");
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(alive));
    EXPECT_TRUE(fs::exists(Path("other.ini.999999999.tmp")));
    EXPECT_EQ(LoadSettings(ini).port, std::optional<Text>("COM3"));
    // Only the owner may read or write the saved file.
    EXPECT_EQ(fs::status(ini).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace kvarn
