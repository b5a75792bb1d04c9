// A serial line behind a device server on the network: "tcp://HOST:PORT" carries the bytes
// as they are (the server keeps its own line settings), "rfc2217://HOST:PORT" speaks Telnet
// with the Com Port Control option, so that the line settings travel with the data.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "serial/NetAddress.h"
#include "serial/Port.h"
#include "serial/SerialTypes.h"
#include "serial/Telnet.h"

namespace kvarn {

class NetPort final : public IPort {
  public:
    // Limits of the waits that the interface gives no time for: the connection (name lookup
    // not included; the system resolver has its own limits) and each answer to negotiation.
    static constexpr uint32_t kConnectTimeoutMs = 3000;
    static constexpr uint32_t kAnswerTimeoutMs = 2000;

    NetPort();
    ~NetPort() override;
    NetPort(const NetPort&) = delete;
    NetPort& operator=(const NetPort&) = delete;

    PortStatus Open(const std::string& device) override;
    void Close() override;
    bool IsOpen() const override { return fd_ >= 0; }

    // tcp://: nothing to do. rfc2217://: the settings that changed since the last call go to
    // the server, which must have agreed to COM-PORT-OPTION (else Unsupported).
    PortStatus Configure(const LineConfig& config) override;
    // Drops the input received; on rfc2217:// the server empties its buffers too (PURGE-DATA),
    // and input it sent before its answer is dropped as well.
    bool Purge(bool input, bool output) override;
    // Data bytes waiting: decoded ones plus all that the socket holds, decoded now.
    bool InputQueued(uint32_t& count) override;
    bool OutputQueued(uint32_t& count) override;
    // The lines from the server's last NOTIFY-MODEMSTATE; false before any (and on tcp://).
    bool ModemSignals(TLineSignals& lines) override;

    long ReadSome(uint8_t* buffer, size_t count) override;
    long WriteSome(const uint8_t* data, size_t count) override;

    WaitResult WaitReadable(uint32_t ms) override;
    WaitResult WaitWritable(uint32_t ms) override;
    // Everything written has gone out on the connection and, on rfc2217://, has had the time
    // to leave the server's line at the set speed.
    bool Drain(uint32_t ms) override;

    PortStatus GoneStatus() const override { return goneStatus_; }

  private:
    using Clock = std::chrono::steady_clock;

    PortStatus Connect(const NetAddress& address, const std::string& device);
    // Reads and decodes what the socket holds, answers negotiation; false once gone.
    bool Pump();
    // Sends what is pending, as far as the socket takes it; false once gone.
    bool Flush();
    // Pumps, blocking in poll between rounds, until `done` holds or ms have passed.
    template <class Done>
    bool PumpUntil(Done done, uint32_t ms);
    void Queue(const std::vector<uint8_t>& bytes);
    void TakeSubnegotiations();
    void NoteSent(size_t count);
    // The connection has gone: every later call says so at once.
    void Lose(PortError error, int err, const std::string& detail);
    void LoseFromSocket();

    int fd_ = -1;
    bool gone_ = false;
    PortStatus goneStatus_;
    std::optional<telnet::Receiver> receiver_;  // on rfc2217:// only
    std::vector<uint8_t> in_;                   // data bytes received, not yet read
    std::vector<uint8_t> out_;                  // bytes on their way to the socket
    std::optional<LineConfig> sent_;            // the settings the server has confirmed
    std::map<telnet::ComCommand, std::vector<uint8_t>> answers_;
    std::optional<TLineSignals> modem_;
    uint32_t baud_ = 0;
    Clock::time_point lineFreeAt_;  // when the server's line has sent what it was given
};

}  // namespace kvarn
