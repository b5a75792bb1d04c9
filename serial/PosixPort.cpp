// termios2 is used throughout (not <termios.h>) so that any rate, standard or not, goes
// through one path: BOTHER with the rate in c_ispeed/c_ospeed.
#include "serial/PosixPort.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "serial/Clock.h"
#include "serial/LineDrain.h"

namespace kvarn {

namespace {

int RetryIoctl(int fd, unsigned long request, void* arg) {
    int rc;
    do {
        rc = ioctl(fd, request, arg);
    } while (rc < 0 && errno == EINTR);
    return rc;
}

tcflag_t DataBitsFlag(TDataBits bits) {
    switch (bits) {
        case db5BITS:
            return CS5;
        case db6BITS:
            return CS6;
        case db7BITS:
            return CS7;
        case db8BITS:
            break;
    }
    return CS8;
}

tcflag_t ParityFlags(TParity parity) {
    switch (parity) {
        case ptNONE:
            return 0;
        case ptODD:
            return PARENB | PARODD;
        case ptEVEN:
            return PARENB;
        case ptMARK:
            return PARENB | CMSPAR | PARODD;
        case ptSPACE:
            return PARENB | CMSPAR;
    }
    return 0;
}

tcflag_t StopBitsFlag(TStopBits stop) {
    // termios knows one or two stop bits. 1.5 becomes CSTOPB: a 16550-type UART sends
    // 1.5 stop bits with 5-bit words and 2 with longer words, which is what 1.5 means.
    return stop == sb1BITS ? 0 : CSTOPB;
}

}  // namespace

// Raw bytes in both directions, receiver on, modem status lines ignored, no hang-up on close.
// Parity is generated and expected, but received parity errors are not flagged (no INPCK).
termios2 TermiosFor(const LineConfig& c) {
    termios2 t{};
    t.c_cflag = CREAD | CLOCAL | DataBitsFlag(c.dataBits) | ParityFlags(c.parity) |
                StopBitsFlag(c.stopBits) | BOTHER | (BOTHER << IBSHIFT);
    if (c.hwFlow == hfRTSCTS) t.c_cflag |= CRTSCTS;
    if (c.swFlow == sfXONXOFF) t.c_iflag |= IXON | IXOFF;
    t.c_ispeed = c.baud;
    t.c_ospeed = c.baud;
    t.c_cc[VSTART] = c.xonChar;
    t.c_cc[VSTOP] = c.xoffChar;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return t;
}

namespace {

// Ports without modem lines (pseudo-terminals, some USB adapters) refuse these requests;
// for them there is nothing to drive and that is not a failure.
bool SetModemLine(int fd, int line, bool on) {
    int bits = line;
    if (RetryIoctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0) return true;
    return errno == EINVAL || errno == ENOTTY;
}

}  // namespace

struct PosixPort::Saved {
    termios2 settings{};
};

PosixPort::PosixPort() = default;

PosixPort::~PosixPort() {
    Close();
}

PortError ErrorFromErrno(int err) {
    switch (err) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return PortError::NotFound;
        case EACCES:
        case EPERM:
            return PortError::Permission;
        case EBUSY:
        case EWOULDBLOCK:
            return PortError::Busy;
        case ENOTTY:
            return PortError::NotATerminal;
        case EINVAL:
            return PortError::Unsupported;
        default:
            return PortError::Other;
    }
}

PortStatus PosixPort::Open(const std::string& device) {
    PortStatus status{PortError::None, 0, device, {}};
    if (IsOpen()) return status;
    auto fail = [&](int err, int fd) {
        if (fd >= 0) ::close(fd);
        status.sysErrno = err;
        status.error = ErrorFromErrno(err);
        return status;
    };

    int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(errno, -1);

    struct stat st {};
    if (fstat(fd, &st) != 0) return fail(errno, fd);
    if (!S_ISCHR(st.st_mode)) return fail(ENOTTY, fd);

    auto saved = std::make_unique<Saved>();
    if (RetryIoctl(fd, TCGETS2, &saved->settings) != 0) return fail(ENOTTY, fd);

    // TIOCEXCL alone does not stop root or a program that opened the device before us;
    // the lock refuses any other cooperating program too.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(errno == EWOULDBLOCK ? EBUSY : errno, fd);
    if (RetryIoctl(fd, TIOCEXCL, nullptr) != 0) return fail(errno, fd);

    fd_ = fd;
    saved_ = std::move(saved);
    return status;
}

void PosixPort::Close() {
    if (!IsOpen()) return;
    RetryIoctl(fd_, TCSETS2, &saved_->settings);
    RetryIoctl(fd_, TIOCNXCL, nullptr);
    ::close(fd_);
    fd_ = -1;
    saved_.reset();
}

PortStatus PosixPort::Configure(const LineConfig& config) {
    PortStatus status;
    auto fail = [&](int err) {
        status.sysErrno = err;
        status.error = err == EINVAL ? PortError::Unsupported : ErrorFromErrno(err);
        return status;
    };
    if (!IsOpen()) return fail(EBADF);
    termios2 wanted = TermiosFor(config);
    if (RetryIoctl(fd_, TCSETS2, &wanted) != 0) return fail(errno);
    baud_ = config.baud;
    // The driver may round a rate it cannot make exactly; one it cannot make at all shows
    // up as a different rate read back.
    termios2 actual{};
    if (RetryIoctl(fd_, TCGETS2, &actual) != 0) return fail(errno);
    if (actual.c_ospeed == 0 && config.baud != 0) return fail(EINVAL);

    if (config.hwFlow != hfRTSCTS && !SetModemLine(fd_, TIOCM_RTS, config.hwFlow == hfNONERTSON))
        return fail(errno);
    if (!SetModemLine(fd_, TIOCM_DTR, config.dtrOn)) return fail(errno);
    return status;
}

bool PosixPort::Purge(bool input, bool output) {
    if (!IsOpen()) return false;
    if (!input && !output) return true;
    const int which = input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH;
    return ioctl(fd_, TCFLSH, which) == 0;
}

bool PosixPort::InputQueued(uint32_t& count) {
    int n = 0;
    if (!IsOpen() || RetryIoctl(fd_, TIOCINQ, &n) != 0) return false;
    count = n < 0 ? 0 : uint32_t(n);
    return true;
}

bool PosixPort::OutputQueued(uint32_t& count) {
    int n = 0;
    if (!IsOpen() || RetryIoctl(fd_, TIOCOUTQ, &n) != 0) return false;
    count = n < 0 ? 0 : uint32_t(n);
    return true;
}

bool PosixPort::ModemSignals(TLineSignals& lines) {
    int bits = 0;
    if (!IsOpen() || RetryIoctl(fd_, TIOCMGET, &bits) != 0) return false;
    lines = 0;
    if (bits & TIOCM_CTS) lines |= lsCTS;
    if (bits & TIOCM_DSR) lines |= lsDSR;
    if (bits & TIOCM_RI) lines |= lsRING;
    if (bits & TIOCM_CD) lines |= lsRLSD;
    return true;
}

long PosixPort::ReadSome(uint8_t* buffer, size_t count) {
    if (!IsOpen()) return -1;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, count);
        // A terminal in raw mode with VMIN 0 reads 0 when nothing waits; only a hung-up one
        // also polls readable, which the wait reports.
        if (n >= 0) return long(n);
        if (errno == EINTR) continue;
        return errno == EAGAIN ? 0 : -1;
    }
}

long PosixPort::WriteSome(const uint8_t* data, size_t count) {
    if (!IsOpen()) return -1;
    for (;;) {
        const ssize_t n = ::write(fd_, data, count);
        if (n >= 0) return long(n);
        if (errno == EINTR) continue;
        return errno == EAGAIN ? 0 : -1;
    }
}

WaitResult PosixPort::WaitReadable(uint32_t ms) {
    return Wait(POLLIN, ms);
}
WaitResult PosixPort::WaitWritable(uint32_t ms) {
    return Wait(POLLOUT, ms);
}

// A hung-up line (an adapter pulled, the other end of a pseudo-terminal closed) polls as
// ready for ever with POLLHUP or POLLERR: that is the end of the device, not a reason to
// wait again.
WaitResult PosixPort::Wait(short events, uint32_t ms) {
    if (!IsOpen()) return WaitResult::Gone;
    pollfd p{fd_, events, 0};
    int rc;
    const uint32_t start = TickMs();
    do {
        const uint32_t spent = ElapsedMs(start, TickMs());
        if (spent >= ms) return WaitResult::TimedOut;
        rc = ::poll(&p, 1, int(ms - spent));
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) return WaitResult::Gone;
    if (rc == 0) return WaitResult::TimedOut;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return WaitResult::Gone;
    return WaitResult::Ready;
}

bool PosixPort::Drain(uint32_t ms) {
    return IsOpen() && DrainAtLinePace(*this, baud_, ms);
}

}  // namespace kvarn
