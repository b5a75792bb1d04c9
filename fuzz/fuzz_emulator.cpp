// The emulated register's receiver over a script of bytes and quiet periods. Byte 0 chooses
// the options (bit 0 busy, bit 1 no paper, bit 2 the cut fails); the rest is the line (see
// Script.h), a millisecond passing with each byte. Whatever comes back is nothing, one
// control byte, or ACK and one answer frame that the client's reader takes whole.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "emulator/Paper.h"
#include "emulator/Register.h"
#include "fuzz/Require.h"
#include "fuzz/Script.h"
#include "protocol/Answer.h"
#include "protocol/Frame.h"

namespace {

namespace ctl = kvarn::ctl;

class VectorSource : public kvarn::IByteSource {
  public:
    explicit VectorSource(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    std::optional<uint8_t> NextByte() override {
        if (at_ >= bytes_.size()) return std::nullopt;
        return bytes_[at_++];
    }
    size_t Left() const { return bytes_.size() - at_; }

  private:
    const std::vector<uint8_t>& bytes_;
    size_t at_ = 0;
};

void CheckReply(const std::vector<uint8_t>& out, uint8_t sent, bool busy) {
    if (out.empty()) return;
    if (out.size() == 1) {
        REQUIRE(out[0] == ctl::NAK || out[0] == ctl::ACK);
        if (out[0] == ctl::ACK) REQUIRE(sent == ctl::ENQ && busy);
        return;
    }
    // ACK, STX, length, body (command code, result code, data), check byte.
    REQUIRE(out.size() >= 6);
    REQUIRE(out[0] == ctl::ACK && out[1] == ctl::STX);
    const uint8_t length = out[2];
    REQUIRE(length >= 2);
    REQUIRE(out.size() == size_t(3) + length + 1);
    uint8_t x = 0;
    for (size_t i = 2; i + 1 < out.size(); ++i) x ^= out[i];
    REQUIRE(out.back() == x);

    VectorSource source(out);
    const kvarn::Answer a = kvarn::ReadAnswer(source, out[3]);
    REQUIRE(a.Whole());
    REQUIRE(source.Left() == 0);
    REQUIRE(a.body == std::vector<uint8_t>(out.begin() + 3, out.end() - 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    kvarn::emu::RegisterOptions options;
    options.modelName = "KVARN-FUZZ";
    options.busy = data[0] & 1;
    options.noPaper = data[0] & 2;
    if (data[0] & 4) options.fails[kvarn::cmd::Cut] = 0x6B;
    kvarn::emu::EmulatedRegister reg(options, [](const kvarn::emu::PaperEvent& e) {
        const std::string text = kvarn::emu::RenderText(e);
        REQUIRE(text.empty() || text.back() == '\n');
    });

    uint32_t now = 1000;
    for (const auto& item : kvarn::fuzz::ReadScript(data + 1, size - 1)) {
        if (item.byte) {
            now += 1;
            CheckReply(reg.OnByte(*item.byte, now), *item.byte, options.busy);
            continue;
        }
        // A quiet period: a frame left open past its deadline is refused with one NAK.
        const std::optional<uint32_t> deadline = reg.QuietDeadline(now);
        now += item.quietMs;
        const std::vector<uint8_t> out = reg.OnQuiet(now);
        const bool expired = deadline && item.quietMs >= *deadline;
        REQUIRE(out == (expired ? std::vector<uint8_t>{ctl::NAK} : std::vector<uint8_t>{}));
        if (expired) REQUIRE(!reg.QuietDeadline(now));
    }
    return 0;
}
