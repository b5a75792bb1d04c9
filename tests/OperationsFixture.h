// The operations against the emulated register in this process, and against answers
// scripted by hand on a pseudo-terminal: the fixtures the operation tests share.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "operations/RegisterService.h"
#include "protocol/Frame.h"
#include "tests/Answers.h"
#include "tests/FakeOperator.h"
#include "tests/PtyPair.h"
#include "tests/RegisterPeer.h"

namespace kvarn::test {

using V = std::vector<uint8_t>;

inline const Text kOk = W("Команда выполнена.Ошибок нет.");

inline V WithCheck(V frame) {
    frame.push_back(CheckByte(frame, frame.size()));
    return frame;
}

// The operations against the emulated register in this process.
class Operations : public testing::Test {
  protected:
    explicit Operations(emu::RegisterOptions options = test::RegisterPeer::DefaultOptions())
        : peer(std::move(options)) {
        link.SetPause([](uint32_t) {});
        line.SetPortName(peer.Device());
        line.SetBaudRateValue(115200);
        EXPECT_TRUE(line.OpenPort());
    }
    void ChooseModel(const char* utf8) { ops.AdaptToModel(W(utf8)); }
    void Print() { ops.PrintReceipt(op.PrintText()); }
    test::RegisterPeer peer;
    TSerialLine line;
    FakeOperator op;
    RegisterLink link{line, op};
    RegisterService ops{link};
};

// Answers that the test writes by hand, just after the command went out.
class ScriptedAnswers : public testing::Test {
  protected:
    void SetUp() override {
        line.SetPortName(pty.SlavePath());
        ASSERT_TRUE(line.OpenPort());
        line.SetInputTimeout(30);
        link.SetPause([](uint32_t) {});
    }
    std::vector<Text> Status(const V& body) {
        std::thread peer = pty.WriteSoon(test::RegisterAnswer(body));
        ops.QueryStatus();
        peer.join();
        pty.ReadUntilQuiet(5);
        return op.memo1;
    }
    test::PtyPair pty;
    TSerialLine line;
    FakeOperator op;
    RegisterLink link{line, op};
    RegisterService ops{link};
};

// A status answer body with the given data bytes (1-based positions).
inline V StatusBody(std::map<size_t, uint8_t> bytes, size_t size = 46) {
    V body{0x11, 0x00};
    body.resize(2 + size, 0);
    for (auto [k, v] : bytes) body[1 + k] = v;
    return body;
}

}  // namespace kvarn::test
