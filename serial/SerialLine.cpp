#include "serial/SerialLine.h"

#include <algorithm>
#include <cmath>

#include "serial/Clock.h"

namespace kvarn {

namespace {

constexpr uint32_t kBaudRates[] = {0,     110,   300,   600,   1200,  2400,   4800,   9600,
                                   14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};

uint32_t Clamp(uint32_t v, uint32_t lo, uint32_t hi) {
    return std::min(std::max(v, lo), hi);
}

}  // namespace

uint32_t BaudRateOf(TBaudRate rate) {
    const int i = int(rate);
    return i >= 0 && i < int(std::size(kBaudRates)) ? kBaudRates[i] : 0;
}

uint32_t TransferTimeMs(uint32_t rate, uint32_t n) {
    if (rate == 0) return 0;
    return uint32_t(std::nearbyint(double(n) / (double(rate) / 10.0) * 1000.0));
}

TSerialLine::TSerialLine(IPollTimer* timer) : timer_(timer), receiveBuffer_(inBufSize_, 0) {}

TSerialLine::~TSerialLine() {
    ClosePort();
}

void TSerialLine::SetPort(TPortNumber value) {
    if (IsOpen()) return;
    port_ = value;
    if (value != pnCustom) portName_ = "\\\\.\\COM" + std::to_string(int(value));
}

void TSerialLine::SetPortName(const std::string& value) {
    if (IsOpen()) return;
    portName_ = value;
    port_ = pnCustom;
}

void TSerialLine::SetBaudRate(TBaudRate value) {
    baudRate_ = value;
    if (value != brCustom) baudRateValue_ = BaudRateOf(value);
    Reapply();
}

void TSerialLine::SetBaudRateValue(uint32_t value) {
    baudRateValue_ = value;
    baudRate_ = brCustom;
    Reapply();
}

void TSerialLine::SetDataBits(TDataBits value) {
    dataBits_ = value;
    Reapply();
}

void TSerialLine::SetStopBits(TStopBits value) {
    stopBits_ = value;
    Reapply();
}

void TSerialLine::SetParity(TParity value) {
    parity_ = value;
    Reapply();
}

void TSerialLine::SetHwFlow(THwFlowControl value) {
    hwFlow_ = value;
    Reapply();
}

void TSerialLine::SetSwFlow(TSwFlowControl value) {
    swFlow_ = value;
    Reapply();
}

void TSerialLine::SetInBufSize(uint32_t value) {
    if (IsOpen()) return;
    inBufSize_ = Clamp(value, kMinBufSize, kMaxBufSize);
    receiveBuffer_.assign(inBufSize_, 0);
    SetPacketSize(packetSize_);
}

void TSerialLine::SetOutBufSize(uint32_t value) {
    if (IsOpen()) return;
    outBufSize_ = Clamp(value, kMinBufSize, kMaxBufSize);
}

// A packet must fit the receive buffer: a larger one raises the buffer (while closed) up to
// its limit, and the packet is cut to what the buffer can hold.
void TSerialLine::SetPacketSize(int16_t value) {
    if (value <= 0) {
        packetSize_ = -1;
        return;
    }
    if (uint32_t(value) > inBufSize_ && !IsOpen()) {
        inBufSize_ = Clamp(uint32_t(value), kMinBufSize, kMaxBufSize);
        receiveBuffer_.assign(inBufSize_, 0);
    }
    packetSize_ = int16_t(std::min<uint32_t>(uint32_t(value), inBufSize_));
}

void TSerialLine::SetPacketTimeout(int32_t value) {
    if (value < 1)
        packetTimeout_ = -1;
    else if (value < pollingDelay_)
        packetTimeout_ = pollingDelay_ + pollingDelay_ * 40 / 100;
    else
        packetTimeout_ = value;
}

void TSerialLine::SetPollingDelay(uint16_t value) {
    value = std::max(value, kMinPollingDelay);
    if (value == pollingDelay_) return;
    pollingDelay_ = value;
    if (IsOpen()) {
        StopTimer();
        StartTimer();
    }
    SetPacketTimeout(packetTimeout_);
}

bool TSerialLine::OpenPort() {
    if (IsOpen()) return true;
    const auto device = resolver_ ? resolver_(portName_) : std::nullopt;
    if (!device) {
        lastStatus_ = {PortError::BadName, 0, {}, {}};
        return false;
    }
    device_ = factory_(*device);
    lastStatus_ = device_->Open(*device);
    if (lastStatus_.error != PortError::None) return false;
    if (!ApplySettings()) {
        const PortStatus why = lastStatus_;
        ClosePort();
        lastStatus_ = why;
        return false;
    }
    // Per-call time-outs need no setting here: every transfer is non-blocking and the
    // waits are explicit polls with the driver's own time-outs.
    StartTimer();
    return true;
}

void TSerialLine::ClosePort() {
    if (!IsOpen()) return;
    StopTimer();
    // The last bytes leave at the speed they were written for, before the device's own
    // settings come back.
    device_->Drain(outputTimeout_);
    device_->Close();
    packetStarted_ = false;
}

// The device went away under the line: close it now, so that nothing waits on it again.
void TSerialLine::Lost() {
    if (!device_ || !device_->IsOpen()) return;
    PortStatus why = device_->GoneStatus();
    why.device = lastStatus_.device;
    StopTimer();
    device_->Close();
    packetStarted_ = false;
    lastStatus_ = why;
}

bool TSerialLine::ApplySettings() {
    if (!IsOpen()) return false;
    LineConfig config{baudRateValue_, dataBits_, stopBits_,       parity_,
                      hwFlow_,        swFlow_,   enableDTROnOpen_};
    config.inQueue = inBufSize_;
    config.outQueue = outBufSize_;
    // A quarter of the input queue each; at most 2048, under the 4096 that Windows NT allows.
    config.xonLimit = config.xoffLimit = uint16_t(inBufSize_ / 4);
    PortStatus status = device_->Configure(config);
    status.device = lastStatus_.device;
    lastStatus_ = status;
    if (status.error != PortError::None) return false;
    // InBufSize and OutBufSize also size the driver's own receive buffer and its idea of
    // output room; where the system's queues are fixed (a terminal), that is all they do.
    return PurgeBuffers(true, true);
}

// A new speed applies at once: bytes still on their way out must leave at the old one.
void TSerialLine::Reapply() {
    if (!IsOpen()) return;
    device_->Drain(outputTimeout_);
    ApplySettings();
}

bool TSerialLine::PurgeBuffers(bool input, bool output) {
    if (!IsOpen() || !device_->Purge(input, output)) return false;
    packetStarted_ = false;
    return true;
}

// Line errors are not flagged by the terminal settings in use, so there is no error state
// for the queue queries to clear.
uint32_t TSerialLine::InputCount() {
    if (!IsOpen()) return 65535;
    uint32_t n = 0;
    if (device_->InputQueued(n)) return n;
    Lost();
    return 0;
}

uint16_t TSerialLine::OutputRoom() {
    if (!IsOpen()) return 65535;
    uint32_t queued = 0;
    if (!device_->OutputQueued(queued)) queued = 0;
    const uint32_t room = queued < outBufSize_ ? outBufSize_ - queued : 0;
    return uint16_t(std::min<uint32_t>(room, 65535));
}

TLineSignals TSerialLine::LineSignals() {
    TLineSignals lines = 0;
    if (!IsOpen() || !device_->ModemSignals(lines)) return 0;
    return lines;
}

uint32_t TSerialLine::SendBytesWithin(const uint8_t* data, uint32_t count, uint32_t timeoutMs) {
    if (!IsOpen()) return 0;
    uint32_t sent = 0;
    uint32_t last = TickMs();
    while (sent < count) {
        const uint16_t room = OutputRoom();
        if (room > 0) {
            if (checkLineStatus_ && LineSignals() == 0) return sent;
            const long n = device_->WriteSome(data + sent, std::min<uint32_t>(room, count - sent));
            if (n < 0) {
                Lost();
                return sent;
            }
            if (n > 0) {
                if (onTrace_) onTrace_(true, data + sent, uint32_t(n));
                sent += uint32_t(n);
                last = TickMs();
                continue;
            }
        }
        const uint32_t elapsed = ElapsedMs(last, TickMs());
        if (elapsed > timeoutMs) break;
        if (room == 0)
            SleepMs(1);  // the driver's own queue limit is reached: let the line drain a little
        else if (device_->WaitWritable(timeoutMs - elapsed + 1) == WaitResult::Gone) {
            Lost();
            break;
        }
    }
    return sent;
}

uint32_t TSerialLine::SendBytes(const uint8_t* data, uint32_t count) {
    return SendBytesWithin(data, count, outputTimeout_);
}

bool TSerialLine::SendOneByte(uint8_t byte) {
    return SendBytes(&byte, 1) == 1;
}

uint32_t TSerialLine::ReceiveBytes(uint8_t* buffer, uint32_t count) {
    if (!IsOpen()) return 0;
    SuspendPolling();
    uint32_t got = 0;
    uint32_t last = TickMs();
    while (got < count) {
        const uint32_t waiting = InputCount();
        if (waiting > 0) {
            const long n = device_->ReadSome(buffer + got, std::min(waiting, count - got));
            if (n < 0) {
                Lost();
                break;
            }
            if (n > 0) {
                if (onTrace_) onTrace_(false, buffer + got, uint32_t(n));
                got += uint32_t(n);
                last = TickMs();
                continue;
            }
        }
        // Silence counts from the last byte taken and must last strictly longer than the limit.
        const uint32_t elapsed = ElapsedMs(last, TickMs());
        if (elapsed > inputTimeout_ || !IsOpen()) break;
        if (device_->WaitReadable(inputTimeout_ - elapsed + 1) == WaitResult::Gone) {
            Lost();
            break;
        }
    }
    ResumePolling();
    return got;
}

bool TSerialLine::ReceiveOneByte(uint8_t& byte) {
    uint8_t b = 0;
    if (ReceiveBytes(&b, 1) != 1) return false;
    byte = b;
    return true;
}

uint32_t TSerialLine::ReadWaiting(uint32_t count) {
    count = std::min<uint32_t>(count, uint32_t(receiveBuffer_.size()));
    const long n = device_->ReadSome(receiveBuffer_.data(), count);
    if (n < 0) Lost();
    if (n <= 0) return 0;
    if (onTrace_) onTrace_(false, receiveBuffer_.data(), uint32_t(n));
    return uint32_t(n);
}

void TSerialLine::Deliver(const uint8_t* data, uint32_t size, bool packet) {
    if (size == 0) return;
    if (packet && onReceivePacket_) onReceivePacket_(*this, data, size);
    if (!packet && onReceiveData_) onReceiveData_(*this, data, size);
}

void TSerialLine::PollTick() {
    if (!IsOpen() || pollPause_ > 0) return;
    uint32_t waiting = InputCount();
    if (packetSize_ < 1) {
        if (waiting > 0) Deliver(receiveBuffer_.data(), ReadWaiting(waiting), false);
        return;
    }
    const uint32_t packet = uint32_t(packetSize_);
    if (waiting < packet) {
        if (packetTimeout_ > 0 && packetStarted_ &&
            ElapsedMs(packetStart_, TickMs()) > uint32_t(packetTimeout_)) {
            const uint32_t n = ReadWaiting(waiting);
            if (packetMode_ == pmPass) Deliver(receiveBuffer_.data(), n, true);
            packetStarted_ = false;
        } else if (waiting > 0 && !packetStarted_) {
            packetStarted_ = true;
            packetStart_ = TickMs();
        }
        return;
    }
    // A start time that was never recorded counts from now.
    if (!packetStarted_) packetStart_ = TickMs();
    packetStarted_ = true;
    while (waiting >= packet) {
        Deliver(receiveBuffer_.data(), ReadWaiting(packet), true);
        packetStart_ += TransferTimeMs(baudRateValue_, packet);
        waiting -= packet;
        if (waiting == 0) packetStarted_ = false;
    }
}

void TSerialLine::StartTimer() {
    if (timer_) timer_->Start(pollingDelay_, [this] { PollTick(); });
}

void TSerialLine::StopTimer() {
    if (timer_) timer_->Stop();
}

}  // namespace kvarn
