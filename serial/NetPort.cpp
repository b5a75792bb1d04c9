// Sockets are non-blocking throughout; every wait is a poll on the socket with the time left.
#include "serial/NetPort.h"

#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "serial/Clock.h"

namespace kvarn {

namespace {

// Size of the stack buffer each recv fills; a recv that fills it completely means more may be
// waiting.
constexpr size_t kReadChunk = 4096;
// Input nobody reads stays in the socket beyond this, where TCP holds the sender back.
constexpr size_t kMaxBuffered = 64 * 1024;
// Data bytes one WriteSome takes on rfc2217://, escaped into the pending output.
constexpr size_t kWriteChunk = 4096;
// Nothing signals that the socket's queue has been sent: Drain looks again at this pace.
constexpr uint32_t kDrainStepMs = 2;
constexpr const char* kClosedByServer = "connection closed by the server";
// poll reports these in revents even when they were not asked for, so a poll with no events still
// wakes when the connection fails.
constexpr short kBroken = POLLERR | POLLHUP | POLLNVAL;

PortError ConnectError(int err) {
    switch (err) {
        case ECONNREFUSED:
            return PortError::Refused;
        case ETIMEDOUT:
            return PortError::TimedOut;
        case EACCES:
        case EPERM:
            return PortError::Permission;
        default:
            return PortError::Other;
    }
}

// A non-blocking connect reports its outcome through the pending SO_ERROR; if the query itself
// fails, its own errno is returned.
int SocketError(int fd) {
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
    return err;
}

// Uses the wrapping difference from Clock.h: start 100, ms 50 and now 130 leave 20.
uint32_t MsLeft(uint32_t start, uint32_t ms) {
    const uint32_t spent = ElapsedMs(start, TickMs());
    return spent >= ms ? 0 : ms - spent;
}

// Blocks until the socket has one of `events` (or fails), at most ms; 0 on time-out.
short PollFor(int fd, short events, uint32_t start, uint32_t ms) {
    // The time left is recomputed from the same start on each round, so an EINTR does not lengthen
    // the wait; any other poll failure is returned as POLLERR.
    for (;;) {
        const uint32_t left = MsLeft(start, ms);
        if (left == 0) return 0;
        pollfd p{fd, events, 0};
        const int rc = ::poll(&p, 1, int(left));
        if (rc > 0) return p.revents;
        if (rc == 0) return 0;
        if (errno != EINTR) return POLLERR;
    }
}

// Connects one address within the time left; the socket, or -1 with errno set.
int ConnectOne(const addrinfo& a, uint32_t start) {
    const int fd =
        ::socket(a.ai_family, a.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a.ai_protocol);
    if (fd < 0) return -1;
    int err = 0;
    // A non-blocking connect normally returns EINPROGRESS, and an interrupted one also goes on in
    // the background; writability then marks completion, and SO_ERROR tells whether it succeeded.
    if (::connect(fd, a.ai_addr, a.ai_addrlen) != 0) {
        err = errno;
        if (err == EINPROGRESS || err == EINTR) {
            // The limit counts from the start of the whole Connect, so later addresses get only
            // the time earlier ones left.
            const short r = PollFor(fd, POLLOUT, start, NetPort::kConnectTimeoutMs);
            err = r == 0 ? ETIMEDOUT : SocketError(fd);
        }
    }
    if (err != 0) {
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

}  // namespace

NetPort::NetPort() = default;

NetPort::~NetPort() {
    Close();
}

PortStatus NetPort::Connect(const NetAddress& address, const std::string& device) {
    PortStatus status{PortError::None, 0, device, {}};
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // ParseNetAddress allows only digits in the port, so no service-name lookup is needed.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (const int rc = getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &found)) {
        // EAI_SYSTEM carries its cause in errno; every other getaddrinfo failure is reported as
        // HostNotFound with gai_strerror's text.
        status.error = rc == EAI_SYSTEM ? PortError::Other : PortError::HostNotFound;
        status.sysErrno = rc == EAI_SYSTEM ? errno : 0;
        status.detail = rc == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(rc);
        return status;
    }
    // Every address the name has, in the resolver's order, within one time limit.
    const uint32_t start = TickMs();
    // If no address gets tried, the failure reads as a time-out; otherwise it is the error of the
    // last address tried.
    int err = ETIMEDOUT;
    for (const addrinfo* a = found; a && fd_ < 0 && MsLeft(start, kConnectTimeoutMs) > 0;
         a = a->ai_next) {
        fd_ = ConnectOne(*a, start);
        if (fd_ < 0) err = errno;
    }
    freeaddrinfo(found);
    if (fd_ < 0) {
        status.error = ConnectError(err);
        status.sysErrno = err;
        status.detail = std::strerror(err);
        return status;
    }
    // The register protocol goes byte by byte, each one waited for: no coalescing.
    const int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return status;
}

PortStatus NetPort::Open(const std::string& device) {
    // An open port reports success without reconnecting, whatever name is given.
    if (IsOpen()) return {PortError::None, 0, device, {}};
    const auto address = ParseNetAddress(device);
    if (!address)
        return {PortError::BadName, 0, device,
                "not a network port name (tcp://HOST:PORT or rfc2217://HOST:PORT)"};
    PortStatus status = Connect(*address, device);
    if (status.error != PortError::None) return status;
    // Clears a previous loss and starts the line clock at the moment of connecting.
    gone_ = false;
    goneStatus_ = {};
    lineFreeAt_ = Clock::now();
    if (address->scheme == NetScheme::Rfc2217) {
        receiver_.emplace(true);
        Queue(receiver_->Start());
        Flush();
    }
    return status;
}

void NetPort::Close() {
    if (fd_ < 0) return;
    // Pending output is sent only as far as the socket takes it without blocking; the rest and all
    // per-connection state are dropped, so the next Open starts fresh.
    if (!gone_) Flush();  // what can still go without waiting
    ::close(fd_);
    fd_ = -1;
    gone_ = false;
    receiver_.reset();
    in_.clear();
    out_.clear();
    sent_.reset();
    answers_.clear();
    modem_.reset();
    baud_ = 0;
}

void NetPort::Lose(PortError error, int err, const std::string& detail) {
    // Only the first loss is recorded; later failures keep the first status.
    if (gone_) return;
    gone_ = true;
    goneStatus_ = {error, err, {}, detail};
}

void NetPort::LoseFromSocket() {
    const int err = SocketError(fd_);
    Lose(PortError::Dropped, err, err ? std::strerror(err) : kClosedByServer);
}

void NetPort::Queue(const std::vector<uint8_t>& bytes) {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
}

bool NetPort::Flush() {
    // Sends from the front of out_ and erases what went; EAGAIN leaves the rest for a later call,
    // and any other outcome marks the connection lost, which ends the loop.
    while (!gone_ && !out_.empty()) {
        const ssize_t n = ::send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            out_.erase(out_.begin(), out_.begin() + n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            break;
        } else {
            Lose(PortError::Dropped, errno, std::strerror(errno));
        }
    }
    return !gone_;
}

bool NetPort::Pump() {
    while (!gone_ && in_.size() < kMaxBuffered) {
        uint8_t buf[kReadChunk];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            if (receiver_)
                receiver_->Receive(std::span(buf, size_t(n)), in_);
            else
                in_.insert(in_.end(), buf, buf + n);
            if (size_t(n) < sizeof buf) break;  // that was all there was
        } else if (n == 0) {
            // A zero-byte recv is the server's orderly close.
            Lose(PortError::Dropped, 0, kClosedByServer);
        } else if (errno == EAGAIN) {
            break;
        } else if (errno != EINTR) {
            Lose(PortError::Dropped, errno, std::strerror(errno));
        }
    }
    if (receiver_) {
        Queue(receiver_->TakeReplies());
        TakeSubnegotiations();
    }
    Flush();
    return !gone_;
}

void NetPort::TakeSubnegotiations() {
    for (const auto& sub : receiver_->TakeSubnegotiations()) {
        auto answer = telnet::ComPortAnswerOf(sub);
        if (!answer) continue;
        // NOTIFY-MODEMSTATE updates the modem lines; any other answer is stored by command for
        // Configure and Purge, replacing an earlier one.
        if (answer->command == telnet::ComCommand::NotifyModemState) {
            if (!answer->value.empty()) modem_ = telnet::LineSignalsOfModemState(answer->value[0]);
        } else {
            answers_[answer->command] = std::move(answer->value);
        }
    }
}

template <class Done>
bool NetPort::PumpUntil(Done done, uint32_t ms) {
    const uint32_t start = TickMs();
    for (;;) {
        // done is checked before and after each pump, so input already received ends the wait
        // without a poll; after a time-out, done alone decides the result.
        if (done()) return true;
        if (!Pump()) return false;
        if (done()) return true;
        // POLLOUT is asked for only while output is pending, so an idle writable socket does not
        // make the loop spin.
        const short events = POLLIN | POLLRDHUP | (out_.empty() ? 0 : POLLOUT);
        if (PollFor(fd_, events, start, ms) == 0) return done();
    }
}

PortStatus NetPort::Configure(const LineConfig& config) {
    using telnet::ComCommand;
    PortStatus status;
    auto fail = [&](const std::string& detail) {
        sent_.reset();  // the server's settings are not known now
        status.error = PortError::Unsupported;
        status.detail = detail;
        return status;
    };
    if (!IsOpen()) return {PortError::Other, EBADF, {}, std::strerror(EBADF)};
    if (!receiver_) return status;
    const uint8_t comPort = telnet::opt::ComPort;
    // Waits for the server to answer the COM-PORT-OPTION request sent by Open; a state still
    // WantYes afterwards means no answer came.
    PumpUntil([&] { return receiver_->Local(comPort) != telnet::OptionState::WantYes; },
              kAnswerTimeoutMs);
    if (gone_) return goneStatus_;
    switch (receiver_->Local(comPort)) {
        case telnet::OptionState::Yes:
            break;
        case telnet::OptionState::WantYes:
            return fail("no answer to COM-PORT-OPTION (RFC 2217); a raw port is tcp://");
        default:
            return fail("the server refused COM-PORT-OPTION (RFC 2217); a raw port is tcp://");
    }

    // sent_ lets CommandsForLine send only what differs from the confirmed settings; it is cleared
    // while the commands are in flight, so a failure leaves no settings assumed.
    const auto commands = telnet::CommandsForLine(config, sent_);
    // Earlier answers to these commands are dropped so that only answers to this round count.
    for (ComCommand c : commands.answered) answers_.erase(c);
    Queue(commands.bytes);
    sent_.reset();
    auto answered = [&] {
        return std::all_of(commands.answered.begin(), commands.answered.end(),
                           [&](ComCommand c) { return answers_.count(c) > 0; });
    };
    PumpUntil(answered, kAnswerTimeoutMs);
    if (gone_) return goneStatus_;
    for (ComCommand c : commands.answered) {
        const auto it = answers_.find(c);
        if (it == answers_.end())
            return fail(std::string("no answer to ") + telnet::ComCommandName(c));
        // Each answer must carry the value that was asked for; any other value counts as not
        // applied.
        if (it->second != telnet::ValueOf(c, config))
            return fail(std::string("the server did not apply ") + telnet::ComCommandName(c));
    }
    // Only now are the settings confirmed, and baud_ lets NoteSent start timing the server's line.
    sent_ = config;
    baud_ = config.baud;
    return status;
}

bool NetPort::Purge(bool input, bool output) {
    if (!IsOpen() || gone_) return false;
    using telnet::ComCommand;
    if (receiver_ && (input || output)) {
        answers_.erase(ComCommand::PurgeData);
        Queue(telnet::PurgeData(input, output));
        if (!Flush()) return false;
    }
    // A purge of output alone ends here; for input, what already reached the socket is pumped in
    // and then dropped.
    if (!input) return true;
    Pump();
    in_.clear();
    // What the server sent before its answer came from the buffer it has now emptied.
    if (receiver_ && receiver_->Local(telnet::opt::ComPort) == telnet::OptionState::Yes) {
        // The result of this wait is not checked: without an answer the input is still dropped,
        // and only a lost connection makes Purge fail.
        PumpUntil([&] { return answers_.count(ComCommand::PurgeData) > 0; }, kAnswerTimeoutMs);
        in_.clear();
    }
    return !gone_;
}

bool NetPort::InputQueued(uint32_t& count) {
    if (!IsOpen()) return false;
    Pump();
    // A connection that is gone still reports data it left behind, so that data can be read before
    // the loss shows.
    if (gone_ && in_.empty()) return false;
    count = uint32_t(in_.size());
    return true;
}

bool NetPort::OutputQueued(uint32_t& count) {
    if (!IsOpen() || gone_ || !Flush()) return false;
    // Bytes the socket has not yet sent; sent ones are the server's, acknowledged or not.
    int unsent = 0;
    // SIOCOUTQNSD counts bytes in the socket's send queue that have not been sent yet; with out_
    // added, this is all output not yet on the wire.
    if (::ioctl(fd_, SIOCOUTQNSD, &unsent) != 0) return false;
    count = uint32_t(out_.size()) + uint32_t(std::max(unsent, 0));
    return true;
}

bool NetPort::ModemSignals(TLineSignals& lines) {
    if (!IsOpen() || !modem_) return false;
    lines = *modem_;
    return true;
}

long NetPort::ReadSome(uint8_t* buffer, size_t count) {
    if (!IsOpen()) return -1;
    // Pumps only when nothing is buffered; returns 0 when no data has come yet, and -1 only once
    // the connection is gone and in_ is empty.
    if (in_.empty()) Pump();
    // Bytes that came before the connection went are still the caller's.
    if (in_.empty()) return gone_ ? -1 : 0;
    const size_t n = std::min(count, in_.size());
    std::copy_n(in_.begin(), n, buffer);
    in_.erase(in_.begin(), in_.begin() + long(n));
    return long(n);
}

void NetPort::NoteSent(size_t count) {
    // Moves the time the server's line is free forward by 10 bit times per byte, counted from now
    // or from a later pending end; 100 bytes at 9600 baud add 1,000,000,000/9600+1 = 104167
    // microseconds.
    if (baud_ == 0) return;
    const auto now = Clock::now();
    lineFreeAt_ = std::max(lineFreeAt_, now) +
                  std::chrono::microseconds(uint64_t(count) * 10'000'000 / baud_ + 1);
}

long NetPort::WriteSome(const uint8_t* data, size_t count) {
    if (!IsOpen() || !Flush()) return -1;
    // Nothing new is taken while earlier output waits, so bytes leave in order; 0 tells the caller
    // to wait for writability.
    if (!out_.empty()) return 0;
    if (!receiver_) {
        for (;;) {
            const ssize_t n = ::send(fd_, data, count, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n >= 0) return long(n);
            if (errno == EINTR) continue;
            if (errno == EAGAIN) return 0;
            Lose(PortError::Dropped, errno, std::strerror(errno));
            return -1;
        }
    }
    const size_t n = std::min(count, kWriteChunk);
    telnet::AppendEscaped(out_, std::span(data, n));
    NoteSent(n);
    return Flush() ? long(n) : -1;
}

WaitResult NetPort::WaitReadable(uint32_t ms) {
    if (!IsOpen()) return WaitResult::Gone;
    const uint32_t start = TickMs();
    for (;;) {
        if (!in_.empty()) return WaitResult::Ready;
        // Data received before a loss still counts as ready.
        if (!Pump()) return in_.empty() ? WaitResult::Gone : WaitResult::Ready;
        if (!in_.empty()) return WaitResult::Ready;
        // An end of stream or an error shows as readable: the next Pump finds it.
        const short events = POLLIN | POLLRDHUP | (out_.empty() ? 0 : POLLOUT);
        if (PollFor(fd_, events, start, ms) == 0) return WaitResult::TimedOut;
    }
}

WaitResult NetPort::WaitWritable(uint32_t ms) {
    if (!IsOpen()) return WaitResult::Gone;
    const uint32_t start = TickMs();
    for (;;) {
        // Ready means out_ has emptied; each round polls for writability and flushes again.
        if (!Flush()) return WaitResult::Gone;
        const short r = PollFor(fd_, POLLOUT, start, ms);
        if (r == 0) return WaitResult::TimedOut;
        if (r & kBroken) {
            LoseFromSocket();
            return WaitResult::Gone;
        }
        if (!Flush()) return WaitResult::Gone;
        if (out_.empty()) return WaitResult::Ready;
    }
}

bool NetPort::Drain(uint32_t ms) {
    if (!IsOpen()) return false;
    const uint32_t start = TickMs();
    for (;;) {
        uint32_t queued = 0;
        if (!OutputQueued(queued)) return false;
        const auto lineLeft =
            std::chrono::ceil<std::chrono::milliseconds>(lineFreeAt_ - Clock::now());
        if (queued == 0 && lineLeft.count() <= 0) return true;
        const uint32_t left = MsLeft(start, ms);
        if (left == 0) return false;
        // While bytes are queued, the look is repeated every kDrainStepMs; once the socket has
        // sent everything, the wait lasts until the server's line should be free.
        const uint32_t step = queued > 0 ? kDrainStepMs : uint32_t(lineLeft.count());
        // A poll for nothing but failure: a sleep that ends early when the connection does.
        const short r = PollFor(fd_, out_.empty() ? 0 : POLLOUT, TickMs(), std::min(step, left));
        if (r & kBroken) {
            LoseFromSocket();
            return false;
        }
    }
}

}  // namespace kvarn
