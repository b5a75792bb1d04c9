// A pseudo-terminal pair for tests: the code under test opens the slave by its path, the
// test plays the other end on the master.
#pragma once

#include <asm/termbits.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace kvarn::test {

class PtyPair {
  public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& SlavePath() const { return slavePath_; }
    int Master() const { return master_; }

    void Write(const std::vector<uint8_t>& bytes);
    // Writes the bytes from another thread once the tested side has had time to send its
    // command (which drops input nobody asked for): an answer as the register gives it.
    // Join the thread before looking at the result.
    std::thread WriteSoon(std::vector<uint8_t> bytes, int afterMs = 10);
    // Everything that arrives until the line has been quiet for quietMs.
    std::vector<uint8_t> ReadUntilQuiet(int quietMs = 50);
    // Exactly n bytes, or fewer when they do not come within timeoutMs.
    std::vector<uint8_t> Read(size_t n, int timeoutMs = 1000);
    termios2 Settings() const;
    // Closes this end and lets go of the slave: the line hangs up, as when an adapter is
    // pulled or the register switched off.
    void HangUp();

  private:
    int master_ = -1;
    int keepSlave_ = -1;  // keeps the line from hanging up while the tested side is closed
    std::string slavePath_;
};

}  // namespace kvarn::test
