// TSerialLine: one serial port opened by name, with line settings, millisecond time-outs on
// sending and receiving, and a polling tick that takes (or drops) input nobody is reading.
// Failures are values: false, 0 or a short count. The driver never throws and never prints.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "serial/PollTimer.h"
#include "serial/Port.h"
#include "serial/PortNames.h"
#include "serial/SerialTypes.h"

namespace kvarn {

class TSerialLine;
using TReceiveDataEvent =
    std::function<void(TSerialLine& sender, const uint8_t* data, uint32_t size)>;
using TReceivePacketEvent =
    std::function<void(TSerialLine& sender, const uint8_t* packet, uint32_t size)>;

// Observes every byte that crosses the line, for the exchange trace.
using TTraceEvent = std::function<void(bool sent, const uint8_t* data, uint32_t size)>;

uint32_t BaudRateOf(TBaudRate rate);
// Milliseconds that n bytes take at 10 bits per byte, rounded half to even; 0 at rate 0.
uint32_t TransferTimeMs(uint32_t rate, uint32_t n);
// The Windows platform family ("W32S", "W95", "WNT") and its version as major * 65536 +
// minor; "??" and 0 where the query fails or there is no Windows.
std::string PlatformTag();
uint32_t PlatformVersion();

class TSerialLine {
  public:
    static constexpr uint32_t kMinBufSize = 128;
    static constexpr uint32_t kMaxBufSize = 8192;
    static constexpr uint16_t kMinPollingDelay = 5;

    explicit TSerialLine(IPollTimer* timer = nullptr);
    ~TSerialLine();
    TSerialLine(const TSerialLine&) = delete;
    TSerialLine& operator=(const TSerialLine&) = delete;

    // Properties, with the write rules of the component.
    TPortNumber Port() const { return port_; }
    void SetPort(TPortNumber value);
    const std::string& PortName() const { return portName_; }
    void SetPortName(const std::string& value);
    TBaudRate BaudRate() const { return baudRate_; }
    void SetBaudRate(TBaudRate value);
    uint32_t BaudRateValue() const { return baudRateValue_; }
    void SetBaudRateValue(uint32_t value);
    TDataBits DataBits() const { return dataBits_; }
    void SetDataBits(TDataBits value);
    TStopBits StopBits() const { return stopBits_; }
    void SetStopBits(TStopBits value);
    TParity Parity() const { return parity_; }
    void SetParity(TParity value);
    THwFlowControl HwFlow() const { return hwFlow_; }
    void SetHwFlow(THwFlowControl value);
    TSwFlowControl SwFlow() const { return swFlow_; }
    void SetSwFlow(TSwFlowControl value);
    uint32_t InBufSize() const { return inBufSize_; }
    void SetInBufSize(uint32_t value);
    uint32_t OutBufSize() const { return outBufSize_; }
    void SetOutBufSize(uint32_t value);
    int16_t PacketSize() const { return packetSize_; }
    void SetPacketSize(int16_t value);
    int32_t PacketTimeout() const { return packetTimeout_; }
    void SetPacketTimeout(int32_t value);
    TPacketMode PacketMode() const { return packetMode_; }
    void SetPacketMode(TPacketMode value) { packetMode_ = value; }
    uint16_t PollingDelay() const { return pollingDelay_; }
    void SetPollingDelay(uint16_t value);
    bool EnableDTROnOpen() const { return enableDTROnOpen_; }
    void SetEnableDTROnOpen(bool value) { enableDTROnOpen_ = value; }
    uint16_t OutputTimeout() const { return outputTimeout_; }
    void SetOutputTimeout(uint16_t value) { outputTimeout_ = value; }
    uint32_t InputTimeout() const { return inputTimeout_; }
    void SetInputTimeout(uint32_t value) { inputTimeout_ = value; }
    bool CheckLineStatus() const { return checkLineStatus_; }
    void SetCheckLineStatus(bool value) { checkLineStatus_ = value; }
    void SetOnReceiveData(TReceiveDataEvent handler) { onReceiveData_ = std::move(handler); }
    void SetOnReceivePacket(TReceivePacketEvent handler) { onReceivePacket_ = std::move(handler); }
    void SetOnTrace(TTraceEvent handler) { onTrace_ = std::move(handler); }
    // How port names become devices; the plain COMn rule unless the owner gives another.
    void SetPortResolver(PortResolver resolver) { resolver_ = std::move(resolver); }
    // Which backend serves a device; MakePort unless the owner (or a test) gives another.
    using PortFactory = std::function<std::unique_ptr<IPort>(const std::string& device)>;
    void SetPortFactory(PortFactory factory) { factory_ = std::move(factory); }

    // Operations.
    bool OpenPort();
    void ClosePort();
    bool IsOpen() const { return device_ && device_->IsOpen(); }
    bool ApplySettings();
    bool PurgeBuffers(bool input, bool output);
    uint32_t InputCount();
    uint16_t OutputRoom();
    TLineSignals LineSignals();
    uint32_t SendBytesWithin(const uint8_t* data, uint32_t count, uint32_t timeoutMs);
    uint32_t SendBytes(const uint8_t* data, uint32_t count);
    bool SendOneByte(uint8_t byte);
    uint32_t ReceiveBytes(uint8_t* buffer, uint32_t count);
    bool ReceiveOneByte(uint8_t& byte);
    void SuspendPolling() { ++pollPause_; }
    void ResumePolling() { --pollPause_; }

    // One tick of the polling timer; the timer calls it, tests may call it by hand.
    void PollTick();

    // Why the last OpenPort or ApplySettings failed, or PortError::Gone once the device went
    // away while open (the port is closed then, and every call returns at once).
    const PortStatus& LastStatus() const { return lastStatus_; }

  private:
    void Reapply();
    void StartTimer();
    void StopTimer();
    void Deliver(const uint8_t* data, uint32_t size, bool packet);
    uint32_t ReadWaiting(uint32_t count);
    void Lost();

    IPollTimer* timer_;
    std::unique_ptr<IPort> device_;
    PortResolver resolver_ = DefaultDeviceForPortName;
    PortFactory factory_ = MakePort;
    PortStatus lastStatus_;

    TPortNumber port_ = pnCOM2;
    std::string portName_ = "\\\\.\\COM2";
    TBaudRate baudRate_ = br9600;
    uint32_t baudRateValue_ = 9600;
    TDataBits dataBits_ = db8BITS;
    TStopBits stopBits_ = sb1BITS;
    TParity parity_ = ptNONE;
    THwFlowControl hwFlow_ = hfNONERTSON;
    TSwFlowControl swFlow_ = sfNONE;
    uint32_t inBufSize_ = 2048;
    uint32_t outBufSize_ = 2048;
    int16_t packetSize_ = -1;
    int32_t packetTimeout_ = -1;
    TPacketMode packetMode_ = pmDiscard;
    uint16_t pollingDelay_ = 50;
    bool enableDTROnOpen_ = true;
    uint16_t outputTimeout_ = 500;
    uint32_t inputTimeout_ = 200;
    bool checkLineStatus_ = false;
    TReceiveDataEvent onReceiveData_;
    TReceivePacketEvent onReceivePacket_;
    TTraceEvent onTrace_;

    std::vector<uint8_t> receiveBuffer_;
    bool packetStarted_ = false;
    uint32_t packetStart_ = 0;
    int pollPause_ = 0;
};

}  // namespace kvarn
