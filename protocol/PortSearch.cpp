#include "protocol/PortSearch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "protocol/HexText.h"
#include "protocol/Messages.h"

namespace kvarn {

namespace {

constexpr uint32_t kProbePauseMs = 300;
// How often the waiting caller lets the window breathe and looks for a stop request.
constexpr auto kTickPeriod = std::chrono::milliseconds(50);

struct PortResult {
    bool done = false;
    std::optional<size_t> speed;  // the first answering speed's index
    Readiness readiness = Readiness::Silent;
    uint8_t byte = 0;
};

// The search's shared state: what each port found, and the latest step for the operator.
class Progress {
  public:
    explicit Progress(size_t ports) : results_(ports) {}

    void Step(const SearchStep& step) {
        std::lock_guard lock(mutex_);
        latest_ = step;
        latest_.number = ++started_;
        fresh_ = true;
    }
    void Finish(size_t port, PortResult result) {
        std::lock_guard lock(mutex_);
        result.done = true;
        results_[port] = result;
        changed_.notify_all();
    }
    // Waits a tick or until a port finishes; the step to show, if a new one started.
    std::optional<SearchStep> Wait() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, kTickPeriod);
        if (!fresh_) return std::nullopt;
        fresh_ = false;
        return latest_;
    }
    // The first port in the box's order that answered, once every port before it is done;
    // also true when every port is done without an answer.
    bool Decided(std::optional<size_t>& winner) {
        std::lock_guard lock(mutex_);
        for (size_t i = 0; i < results_.size(); ++i) {
            if (!results_[i].done) return false;
            if (results_[i].speed) {
                winner = i;
                return true;
            }
        }
        return true;
    }
    PortResult Result(size_t port) {
        std::lock_guard lock(mutex_);
        return results_[port];
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<PortResult> results_;
    SearchStep latest_;
    size_t started_ = 0;
    bool fresh_ = false;
};

// One prober: the box entries that mean one device, probed in the box's order on a line of
// the prober's own, so that no two probers ever share a device.
void ProbeDevice(const std::vector<size_t>& entries, const std::vector<SearchPort>& ports,
                 const std::vector<Text>& speeds, size_t total,
                 const std::function<void(uint32_t)>& pause, Progress& progress,
                 std::atomic<bool>& stop) {
    for (size_t entry : entries) {
        PortResult result;
        for (size_t s = 0; s < speeds.size() && !stop; ++s) {
            progress.Step({ports[entry].name, speeds[s], 0, total});
            TSerialLine line;
            if (ports[entry].device) {
                const std::string device = *ports[entry].device;
                line.SetPortResolver([device](const std::string&) { return device; });
                line.SetPortName(device);
                line.SetBaudRateValue(uint32_t(StrToInt(speeds[s])));
                line.OpenPort();
            }
            uint8_t byte = 0;
            const Readiness r = line.IsOpen() ? ProbeLine(line, byte, nullptr) : Readiness::Silent;
            pause(kProbePauseMs);
            line.ClosePort();
            if (RegisterAnswered(r)) {
                result.speed = s;
                result.readiness = r;
                result.byte = byte;
                break;
            }
        }
        progress.Finish(entry, result);
    }
}

}  // namespace

std::vector<SearchPort> ResolveSearchPorts(const std::vector<Text>& names,
                                           const PortResolver& resolver) {
    std::vector<SearchPort> ports;
    for (const Text& name : names) ports.push_back({name, resolver(name)});
    return ports;
}

Text SearchStepText(const SearchStep& step) {
    return msg::kSearchingAt + step.port + ", " + step.speed + " (" + std::to_string(step.number) +
           msg::kSearchOf + std::to_string(step.total) + ")";
}

SearchResult Search(RegisterLink& link, const Text& port, const Text& speed,
                    const std::vector<SearchPort>& ports, const std::vector<Text>& speeds) {
    IOperator& op = link.Operator();
    TSerialLine& line = link.Line();
    op.ShowProgress(msg::kSearching);
    op.KeepResponsive();
    SearchResult result{false, false, port, speed};
    std::optional<std::string> device;

    if (!link.Answered()) {
        // The line is not used while the probers own the ports.
        line.ClosePort();
        // Speeds are numbers: a bad one is refused before any prober starts.
        for (const Text& s : speeds) StrToInt(s);

        // Entries that mean one device share a prober, which takes them in the box's order.
        std::map<std::string, size_t> groupOf;
        std::vector<std::vector<size_t>> groups;
        for (size_t i = 0; i < ports.size(); ++i) {
            if (!ports[i].device) {
                groups.push_back({i});
                continue;
            }
            const auto [it, first] = groupOf.emplace(*ports[i].device, groups.size());
            if (first) groups.emplace_back();
            groups[it->second].push_back(i);
        }

        Progress progress(ports.size());
        std::atomic<bool> stop{false};
        const size_t total = ports.size() * speeds.size();
        std::vector<std::thread> probers;
        const auto pause = [&link](uint32_t ms) { link.Pause(ms); };
        for (const auto& group : groups)
            probers.emplace_back(ProbeDevice, std::cref(group), std::cref(ports), std::cref(speeds),
                                 total, pause, std::ref(progress), std::ref(stop));

        std::optional<size_t> winner;
        while (!progress.Decided(winner)) {
            if (const auto step = progress.Wait()) op.ShowSearchStep(*step);
            op.KeepResponsive();
            if (op.StopRequested()) {
                result.stopped = true;
                break;
            }
        }
        stop = true;
        for (auto& t : probers) t.join();

        if (result.stopped || !winner) {
            link.SetLastReadiness(Readiness::Silent, 0);
            op.ShowProgress(result.stopped ? msg::kSearchStopped : msg::kNotFound);
            return result;
        }
        const PortResult found = progress.Result(*winner);
        link.SetLastReadiness(found.readiness, found.byte);
        result.port = ports[*winner].name;
        device = ports[*winner].device;
        result.speed = speeds[*found.speed];
        op.ShowPortAndSpeed(result.port, result.speed);
    }
    result.found = true;
    line.ClosePort();
    // The device the probe answered on, not the name resolved anew.
    line.SetPortName(device.value_or(result.port));
    line.SetBaudRateValue(uint32_t(StrToInt(result.speed)));
    line.OpenPort();
    link.CheckReady(result.port, result.speed);
    return result;
}

}  // namespace kvarn
