// Child processes for end-to-end tests: kvarn-emu in the background, kvarn-cli to completion.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kvarn::test {

std::string BinaryPath(const std::string& name);  // a program of this build

struct RunResult {
    int status = -1;
    std::string out, err;
    double cpuMs = 0;     // the program's own CPU time, user and system
    bool killed = false;  // it outran the deadline and was killed
};

// Runs a program to its end with extra environment entries ("NAME=value") and the given input;
// with a deadline, a program still running after deadlineMs is killed.
RunResult Run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
              const std::string& input = {}, int deadlineMs = 0);

// kvarn-emu started with the given options; stopped (SIGTERM) when destroyed.
class Emulator {
  public:
    explicit Emulator(std::vector<std::string> options = {});
    ~Emulator();
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    const std::string& Device() const { return device_; }
    // The port name of its TCP door, when started with --tcp.
    const std::string& TcpPort() const { return tcpPort_; }
    std::string Paper() const;  // what it printed so far
    int Stop();                 // exit status

  private:
    pid_t pid_ = -1;
    std::string device_;
    std::string tcpPort_;
    std::string paperPath_;
};

// A fresh settings folder for one test: XDG_CONFIG_HOME=<dir>, with an optional port map.
class ConfigHome {
  public:
    explicit ConfigHome(const std::string& iniText = {});
    ~ConfigHome();
    const std::string& Dir() const { return dir_; }
    std::string Env() const { return "XDG_CONFIG_HOME=" + dir_; }
    std::string IniPath() const { return dir_ + "/Kvarn_print.ini"; }

  private:
    std::string dir_;
};

}  // namespace kvarn::test
