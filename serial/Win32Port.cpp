// Overlapped I/O throughout: a read or a write may stay in flight while the driver does
// something else, and a wait is a wait on the transfer's event. Reads take only what is
// queued; waiting for input is a one-byte read that ends when a byte comes.
#include "serial/Win32Port.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "serial/Clock.h"
#include "serial/LineDrain.h"
#include "serial/PortNames.h"
#include "serial/SerialLine.h"

namespace kvarn {

namespace {

// Two settings of the communication time-outs, switched as needed. Taking: a read returns at
// once with what is queued. Waiting: no time-out, a read ends when its count has come (or it
// is cancelled). Windows' "what is queued, else wait for the first byte" setting would do
// both, but Wine does not know it. Writes never time out: a write ends when its bytes are
// sent, or it is cancelled.
constexpr COMMTIMEOUTS kTakeTimeouts = {MAXDWORD, 0, 0, 0, 0};
constexpr COMMTIMEOUTS kWaitTimeouts = {0, 0, 0, 0, 0};

constexpr size_t kReadChunk = 4096;

struct ErrorKind {
    DWORD code;
    PortError error;
};

constexpr ErrorKind kErrorKinds[] = {
    {ERROR_FILE_NOT_FOUND, PortError::NotFound},
    {ERROR_PATH_NOT_FOUND, PortError::NotFound},
    {ERROR_INVALID_NAME, PortError::NotFound},
    {ERROR_BAD_UNIT, PortError::NotFound},
    {ERROR_DEV_NOT_EXIST, PortError::NotFound},
    // A device opened without sharing refuses every other open as "access denied": that is
    // another program holding the port, not a lack of rights.
    {ERROR_ACCESS_DENIED, PortError::Busy},
    {ERROR_SHARING_VIOLATION, PortError::Busy},
    {ERROR_BUSY, PortError::Busy},
    {ERROR_PRIVILEGE_NOT_HELD, PortError::Permission},
    {ERROR_INVALID_FUNCTION, PortError::NotATerminal},
    {ERROR_INVALID_PARAMETER, PortError::Unsupported},
    {ERROR_NOT_SUPPORTED, PortError::Unsupported},
    {ERROR_DEVICE_REMOVED, PortError::Gone},
    {ERROR_DEVICE_NOT_CONNECTED, PortError::Gone},
    {ERROR_BAD_COMMAND, PortError::Gone},
    {ERROR_GEN_FAILURE, PortError::Gone},
    {ERROR_NOT_READY, PortError::Gone},
};

std::string SystemText(DWORD code) {
    char text[512] = {};
    const DWORD n = FormatMessageA(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
        nullptr, code, 0, text, sizeof text, nullptr);
    std::string s(text, n);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n')) s.pop_back();
    return s;
}

BYTE DataBitsOf(TDataBits bits) {
    return BYTE(5 + std::clamp(int(bits), int(db5BITS), int(db8BITS)));
}

BYTE ParityOf(TParity parity) {
    switch (parity) {
        case ptNONE:
            break;
        case ptODD:
            return ODDPARITY;
        case ptEVEN:
            return EVENPARITY;
        case ptMARK:
            return MARKPARITY;
        case ptSPACE:
            return SPACEPARITY;
    }
    return NOPARITY;
}

BYTE StopBitsOf(TStopBits stop, TDataBits bits) {
    // A 16550-type UART has one "long stop" setting: 1.5 stop bits with 5-bit words, 2 with
    // longer ones. Windows' driver refuses the other two pairs (1.5 with 6-8 bits, 2 with 5),
    // so either long stop asks for what the UART will send, as termios does.
    if (stop == sb1BITS) return ONESTOPBIT;
    return bits == db5BITS ? ONE5STOPBITS : TWOSTOPBITS;
}

DWORD RtsControlOf(THwFlowControl flow) {
    switch (flow) {
        case hfNONE:
            return RTS_CONTROL_DISABLE;
        case hfNONERTSON:
            break;
        case hfRTSCTS:
            return RTS_CONTROL_HANDSHAKE;
    }
    return RTS_CONTROL_ENABLE;
}

enum class Done { Yes, Pending, Failed };

void Rearm(OVERLAPPED& ov) {
    const HANDLE event = ov.hEvent;
    ov = OVERLAPPED{};
    ov.hEvent = event;
}

}  // namespace

// Raw bytes, no parity checking (the bit is sent and expected, errors not flagged), nulls
// kept, errors never abort a transfer, DSR ignored; RTS, DTR and XON/XOFF as configured.
DCB DcbFor(const LineConfig& c) {
    DCB d{};
    d.DCBlength = sizeof d;
    d.BaudRate = c.baud;
    d.fBinary = TRUE;
    d.fParity = FALSE;
    d.fOutxCtsFlow = c.hwFlow == hfRTSCTS;
    d.fOutxDsrFlow = FALSE;
    d.fDtrControl = c.dtrOn ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    d.fDsrSensitivity = FALSE;
    // Our XOFF asks the peer to stop; it must not stop our own sending too.
    d.fTXContinueOnXoff = TRUE;
    d.fOutX = c.swFlow == sfXONXOFF;
    d.fInX = c.swFlow == sfXONXOFF;
    d.fErrorChar = FALSE;
    d.fNull = FALSE;
    d.fRtsControl = RtsControlOf(c.hwFlow);
    d.fAbortOnError = FALSE;
    d.XonLim = c.xonLimit;
    d.XoffLim = c.xoffLimit;
    d.ByteSize = DataBitsOf(c.dataBits);
    d.Parity = ParityOf(c.parity);
    d.StopBits = StopBitsOf(c.stopBits, c.dataBits);
    d.XonChar = char(c.xonChar);
    d.XoffChar = char(c.xoffChar);
    return d;
}

PortError ErrorFromWin32(unsigned long code) {
    for (const ErrorKind& kind : kErrorKinds)
        if (kind.code == code) return kind.error;
    return PortError::Other;
}

// The open device with its transfers. At most one read and one write are in flight; a read
// lands in `input`, whose bytes [head, tail) ReadSome hands out before it reads again.
struct Win32Port::Io {
    HANDLE handle = INVALID_HANDLE_VALUE;
    DCB savedState{};
    COMMTIMEOUTS savedTimeouts{};

    const COMMTIMEOUTS* timeouts = nullptr;  // the setting in force
    OVERLAPPED readOv{};
    bool reading = false;
    std::vector<uint8_t> input = std::vector<uint8_t>(kReadChunk);
    size_t head = 0, tail = 0;

    OVERLAPPED writeOv{};
    bool writing = false;
    std::vector<uint8_t> output;

    ~Io() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
        if (readOv.hEvent) CloseHandle(readOv.hEvent);
        if (writeOv.hEvent) CloseHandle(writeOv.hEvent);
    }

    size_t Taken() const { return tail - head; }

    // Collects the read in flight; with wait, blocks until it ends. A cancelled read is done,
    // and what it had is dropped.
    Done FinishRead(bool wait) {
        DWORD n = 0;
        if (!GetOverlappedResult(handle, &readOv, &n, wait)) {
            const DWORD err = GetLastError();
            if (err == ERROR_IO_INCOMPLETE) return Done::Pending;
            reading = false;
            return err == ERROR_OPERATION_ABORTED ? Done::Yes : Done::Failed;
        }
        reading = false;
        head = 0;
        tail = n;
        return Done::Yes;
    }

    // Reads count bytes (at most) under the given time-outs into `input`.
    Done StartRead(const COMMTIMEOUTS& wanted, size_t count) {
        if (timeouts != &wanted) {
            COMMTIMEOUTS copy = wanted;
            if (!SetCommTimeouts(handle, &copy)) return Done::Failed;
            timeouts = &wanted;
        }
        head = tail = 0;
        Rearm(readOv);
        if (!ReadFile(handle, input.data(), DWORD(std::min(count, input.size())), nullptr,
                      &readOv) &&
            GetLastError() != ERROR_IO_PENDING)
            return Done::Failed;
        reading = true;
        return FinishRead(false);
    }

    Done FinishWrite(bool wait) {
        DWORD n = 0;
        if (!GetOverlappedResult(handle, &writeOv, &n, wait)) {
            const DWORD err = GetLastError();
            if (err == ERROR_IO_INCOMPLETE) return Done::Pending;
            writing = false;
            return err == ERROR_OPERATION_ABORTED ? Done::Yes : Done::Failed;
        }
        writing = false;
        return Done::Yes;
    }

    // Wine's PurgeComm empties the queues but leaves transfers in flight, so they are
    // cancelled here by hand (on Windows the purge would have ended them as well).
    void CancelRead() {
        if (!reading) return;
        CancelIoEx(handle, &readOv);
        FinishRead(true);
        head = tail = 0;
    }

    void CancelWrite() {
        if (!writing) return;
        CancelIoEx(handle, &writeOv);
        FinishWrite(true);
    }

    // The queue counts; also clears the line's error state.
    bool Status(COMSTAT& stat) {
        DWORD errors = 0;
        return ClearCommError(handle, &errors, &stat) != 0;
    }
};

Win32Port::Win32Port() = default;

Win32Port::~Win32Port() {
    Close();
}

PortStatus Win32Port::Open(const std::string& device) {
    const int com = ComNumber(device);
    const std::string path = com > 0 ? DefaultDeviceForCom(com) : device;
    PortStatus status{PortError::None, 0, path, {}};
    if (IsOpen()) return status;
    auto fail = [&](DWORD code, PortError error) {
        status.sysErrno = int(code);
        status.error = error;
        status.detail = SystemText(code);
        return status;
    };

    auto io = std::make_unique<Io>();
    io->handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OVERLAPPED, nullptr);
    if (io->handle == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        return fail(err, ErrorFromWin32(err));
    }
    if (GetFileType(io->handle) != FILE_TYPE_CHAR || !GetCommState(io->handle, &io->savedState) ||
        !GetCommTimeouts(io->handle, &io->savedTimeouts))
        return fail(ERROR_INVALID_FUNCTION, PortError::NotATerminal);

    io->readOv.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    io->writeOv.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!io->readOv.hEvent || !io->writeOv.hEvent) return fail(GetLastError(), PortError::Other);
    COMMTIMEOUTS timeouts = kTakeTimeouts;
    if (!SetCommTimeouts(io->handle, &timeouts)) {
        const DWORD err = GetLastError();
        return fail(err, ErrorFromWin32(err));
    }
    io->timeouts = &kTakeTimeouts;
    io_ = std::move(io);
    return status;
}

void Win32Port::Close() {
    if (!IsOpen()) return;
    io_->CancelRead();
    io_->CancelWrite();
    SetCommState(io_->handle, &io_->savedState);
    SetCommTimeouts(io_->handle, &io_->savedTimeouts);
    io_.reset();
    baud_ = 0;
}

PortStatus Win32Port::Configure(const LineConfig& config) {
    PortStatus status;
    auto fail = [&](DWORD code) {
        status.sysErrno = int(code);
        status.error = ErrorFromWin32(code);
        status.detail = SystemText(code);
        return status;
    };
    if (!IsOpen()) return fail(ERROR_INVALID_HANDLE);
    if (!SetupComm(io_->handle, config.inQueue, config.outQueue)) return fail(GetLastError());
    DCB state = DcbFor(config);
    if (!SetCommState(io_->handle, &state)) return fail(GetLastError());
    baud_ = config.baud;
    return status;
}

bool Win32Port::Purge(bool input, bool output) {
    if (!IsOpen()) return false;
    if (!input && !output) return true;
    DWORD flags = 0;
    if (input) {
        io_->CancelRead();
        io_->head = io_->tail = 0;
        flags |= PURGE_RXABORT | PURGE_RXCLEAR;
    }
    if (output) {
        io_->CancelWrite();
        flags |= PURGE_TXABORT | PURGE_TXCLEAR;
    }
    return PurgeComm(io_->handle, flags) != 0;
}

bool Win32Port::InputQueued(uint32_t& count) {
    if (!IsOpen()) return false;
    if (io_->reading && io_->FinishRead(false) == Done::Failed) return false;
    COMSTAT stat{};
    if (!io_->Status(stat)) return false;
    count = uint32_t(stat.cbInQue + io_->Taken());
    return true;
}

// Windows counts a write in flight among the queued bytes, Wine may not: the larger of the
// two is what has not left yet.
bool Win32Port::OutputQueued(uint32_t& count) {
    if (!IsOpen()) return false;
    if (io_->writing && io_->FinishWrite(false) == Done::Failed) return false;
    COMSTAT stat{};
    if (!io_->Status(stat)) return false;
    const size_t inFlight = io_->writing ? io_->output.size() : 0;
    count = uint32_t(std::max<size_t>(stat.cbOutQue, inFlight));
    return true;
}

bool Win32Port::ModemSignals(TLineSignals& lines) {
    DWORD bits = 0;
    if (!IsOpen() || !GetCommModemStatus(io_->handle, &bits)) return false;
    lines = 0;
    if (bits & MS_CTS_ON) lines |= lsCTS;
    if (bits & MS_DSR_ON) lines |= lsDSR;
    if (bits & MS_RING_ON) lines |= lsRING;
    if (bits & MS_RLSD_ON) lines |= lsRLSD;
    return true;
}

long Win32Port::ReadSome(uint8_t* buffer, size_t count) {
    if (!IsOpen()) return -1;
    Io& io = *io_;
    if (io.reading) {
        const Done done = io.FinishRead(false);
        if (done == Done::Failed) return -1;
        if (done == Done::Pending) return 0;
    }
    if (io.Taken() == 0) {
        COMSTAT stat{};
        if (!io.Status(stat)) return -1;
        if (stat.cbInQue == 0) return 0;
        const Done done = io.StartRead(kTakeTimeouts, io.input.size());
        if (done == Done::Failed) return -1;
        if (done == Done::Pending) return 0;
    }
    const size_t n = std::min(count, io.Taken());
    std::memcpy(buffer, io.input.data() + io.head, n);
    io.head += n;
    return long(n);
}

// The bytes are the port's once the write is under way, as they would be in a driver's queue;
// the next write waits until this one has ended.
long Win32Port::WriteSome(const uint8_t* data, size_t count) {
    if (!IsOpen()) return -1;
    Io& io = *io_;
    if (io.writing) {
        const Done done = io.FinishWrite(false);
        if (done == Done::Failed) return -1;
        if (done == Done::Pending) return 0;
    }
    if (count == 0) return 0;
    io.output.assign(data, data + std::min<size_t>(count, MAXDWORD));
    Rearm(io.writeOv);
    if (!WriteFile(io.handle, io.output.data(), DWORD(io.output.size()), nullptr, &io.writeOv) &&
        GetLastError() != ERROR_IO_PENDING)
        return -1;
    io.writing = true;
    if (io.FinishWrite(false) == Done::Failed) return -1;
    return long(io.output.size());
}

namespace {

WaitResult WaitOn(HANDLE event, uint32_t ms) {
    switch (WaitForSingleObject(event, ms)) {
        case WAIT_OBJECT_0:
            return WaitResult::Ready;
        case WAIT_TIMEOUT:
            return WaitResult::TimedOut;
        default:
            return WaitResult::Gone;
    }
}

}  // namespace

// The one-byte read stays in flight when the time is up, and the next wait or read picks it
// up. One that fails other than by being cancelled means the device has gone (an adapter
// pulled, or under Wine the far end of the terminal closed).
WaitResult Win32Port::WaitReadable(uint32_t ms) {
    if (!IsOpen()) return WaitResult::Gone;
    Io& io = *io_;
    if (!io.reading) {
        if (io.Taken() > 0) return WaitResult::Ready;
        COMSTAT stat{};
        if (!io.Status(stat)) return WaitResult::Gone;
        if (stat.cbInQue > 0) return WaitResult::Ready;
        const Done done = io.StartRead(kWaitTimeouts, 1);
        if (done == Done::Failed) return WaitResult::Gone;
        if (done == Done::Yes) return WaitResult::Ready;
    }
    const WaitResult result = WaitOn(io.readOv.hEvent, ms);
    if (result != WaitResult::Ready) return result;
    return io.FinishRead(false) == Done::Failed ? WaitResult::Gone : WaitResult::Ready;
}

WaitResult Win32Port::WaitWritable(uint32_t ms) {
    if (!IsOpen()) return WaitResult::Gone;
    Io& io = *io_;
    if (!io.writing) {
        COMSTAT stat{};
        return io.Status(stat) ? WaitResult::Ready : WaitResult::Gone;
    }
    const WaitResult result = WaitOn(io.writeOv.hEvent, ms);
    if (result != WaitResult::Ready) return result;
    return io.FinishWrite(false) == Done::Failed ? WaitResult::Gone : WaitResult::Ready;
}

// FlushFileBuffers would wait without limit on output held by flow control. Instead: wait
// for the write in flight, then sleep for what the queued bytes take at the set rate and
// look again, all within ms.
bool Win32Port::Drain(uint32_t ms) {
    if (!IsOpen()) return false;
    const uint32_t start = TickMs();
    if (io_->writing) {
        if (WaitOn(io_->writeOv.hEvent, ms) != WaitResult::Ready) return false;
        if (io_->FinishWrite(false) == Done::Failed) return false;
    }
    const uint32_t spent = ElapsedMs(start, TickMs());
    return DrainAtLinePace(*this, baud_, spent < ms ? ms - spent : 0);
}

}  // namespace kvarn
