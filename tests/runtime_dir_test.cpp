/*
 * Checks ProvideRuntimeDir when XDG_RUNTIME_DIR is unset or empty. It takes or makes
 * runtime-<euid> under a given base, sets the variable to that path and returns it. Group-readable
 * (0750) and world-writable (0777) directories are refused: the result is empty and the variable
 * stays unset. A directory owned by someone else, a symbolic link and a regular file are refused
 * the same way. The fixture gives each test a fresh base and restores the variable afterwards.
 * Separate tests cover an already set variable and several umasks.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "app/RuntimeDir.h"

namespace kvarn {
namespace {

namespace fs = std::filesystem;

struct Case {
    const char* name;
    const char* presetVariable;                           // nullptr: unset
    std::function<bool(const std::string& dir)> prepare;  // false: cannot be set up here
    // Whether ProvideRuntimeDir is expected to accept the path.
    bool taken;
};

// gtest calls this to name a case in failure output, instead of dumping the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

bool Nothing(const std::string&) {
    return true;
}
// The directory is made with 0700 and then changed to the mode wanted, so the process umask cannot
// change the result. Returns false if either call fails.
bool Directory(const std::string& dir, mode_t mode) {
    return mkdir(dir.c_str(), 0700) == 0 && chmod(dir.c_str(), mode) == 0;
}

const Case kCases[] = {
    {"Missing", nullptr, Nothing, true},
    {"MissingAndVariableEmpty", "", Nothing, true},
    {"OwnPrivate", nullptr, [](const std::string& d) { return Directory(d, 0700); }, true},
    {"OwnWithoutWriteBit", nullptr, [](const std::string& d) { return Directory(d, 0500); }, true},
    {"OwnGroupReadable", nullptr, [](const std::string& d) { return Directory(d, 0750); }, false},
    {"OwnWorldWritable", nullptr, [](const std::string& d) { return Directory(d, 0777); }, false},
    {"SomeoneElses", nullptr,
     [](const std::string& d) {
         // Only root can give the directory away. Otherwise prepare returns false and the case is
         // skipped.
         return geteuid() == 0 && Directory(d, 0700) && chown(d.c_str(), 65534, 65534) == 0;
     },
     false},
    {"LinkToOwnPrivate", nullptr,
     [](const std::string& d) {
         // The link is refused even though the directory it points to is private.
         return Directory(d + ".real", 0700) && symlink((d + ".real").c_str(), d.c_str()) == 0;
     },
     false},
    {"RegularFile", nullptr,
     [](const std::string& d) { return std::ofstream(d).good() && chmod(d.c_str(), 0600) == 0; },
     false},
};

// A fresh base directory and XDG_RUNTIME_DIR unset; both restored afterwards.
class RuntimeDir : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X's in the array itself, so pattern then holds the new base's path.
        char pattern[] = "/tmp/kvarn-runtime-test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base_ = pattern;
        dir_ = base_ + "/runtime-" + std::to_string(geteuid());
        if (const char* v = std::getenv("XDG_RUNTIME_DIR")) saved_ = v;
        // Every test starts with the variable absent; its earlier value is restored in TearDown.
        unsetenv("XDG_RUNTIME_DIR");
    }
    void TearDown() override {
        fs::remove_all(base_);
        if (saved_)
            setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    std::string base_, dir_;
    std::optional<std::string> saved_;
};

class RuntimeDirCases : public RuntimeDir, public testing::WithParamInterface<Case> {};

TEST_P(RuntimeDirCases, TakesOnlyAPrivateDirectoryOfTheUser) {
    const Case& c = GetParam();
    if (c.presetVariable) setenv("XDG_RUNTIME_DIR", c.presetVariable, 1);
    // Skipping happens before ProvideRuntimeDir runs, so a case that cannot be set up makes no
    // claim.
    if (!c.prepare(dir_)) GTEST_SKIP() << "needs root to give the directory to another user";

    const std::string got = ProvideRuntimeDir(base_);

    const char* variable = std::getenv("XDG_RUNTIME_DIR");
    if (c.taken) {
        EXPECT_EQ(got, dir_);
        ASSERT_NE(variable, nullptr);
        EXPECT_EQ(std::string(variable), dir_);
        struct stat st {};
        // lstat, so that a link left at dir_ would be seen as a link and not as its target.
        ASSERT_EQ(lstat(dir_.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(st.st_uid, geteuid());
    } else {
        EXPECT_EQ(got, "");
        EXPECT_EQ(variable, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RuntimeDirCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return i.param.name; });

TEST_F(RuntimeDir, LeavesASetVariableAlone) {
    setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
    EXPECT_EQ(ProvideRuntimeDir(base_), "/run/user/4242");
    EXPECT_STREQ(std::getenv("XDG_RUNTIME_DIR"), "/run/user/4242");
    // The base stays empty: nothing is created when the variable is already set.
    EXPECT_TRUE(fs::is_empty(base_)) << "nothing is made when the variable is set";
}

TEST_F(RuntimeDir, ANewDirectoryIsPrivateWhateverTheUmask) {
    // Umask 0277 would strip the owner's write bit from a plain mkdir. The directory is removed
    // each round so that it is made anew under each mask.
    for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(0277)}) {
        fs::remove_all(dir_);
        unsetenv("XDG_RUNTIME_DIR");
        const mode_t before = umask(mask);
        const std::string got = ProvideRuntimeDir(base_);
        umask(before);
        EXPECT_EQ(got, dir_) << "umask " << std::oct << mask;
        struct stat st {};
        ASSERT_EQ(lstat(dir_.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u) << "umask " << std::oct << mask;
    }
}

}  // namespace
}  // namespace kvarn
