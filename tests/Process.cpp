/*
 * Starts this build's programs as child processes for end-to-end tests. Run forks and execs a
 * program with stdin, stdout and stderr on pipes, feeds it the input, drains both outputs until
 * they close, and then reaps the child with its CPU usage. Emulator starts kvarn-emu with a
 * temporary paper file and reads the device path, and the TCP port when asked for, from its first
 * output lines; Stop signals and reaps it. ConfigHome makes a temporary folder to serve as
 * XDG_CONFIG_HOME and removes it with everything in it.
 */
#include "tests/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

extern "C" char** environ;
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kvarn::test {

std::string testing_temp();

namespace {

// The pointers point into strings, which must stay alive and unchanged until the exec. The list
// ends with the null pointer that execve and execv require.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (auto& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// Copies the current environment, dropping every entry whose name appears in extra, and then
// appends extra. So "HOME=/x" in extra replaces the inherited HOME.
std::vector<std::string> Environment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& x : extra) replaced |= x.substr(0, x.find('=')) == name;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// The process id and a counter keep names distinct across test processes and within one.
std::string TempName(const std::string& stem) {
    static int counter = 0;
    return testing_temp() + "/" + stem + "-" + std::to_string(getpid()) + "-" +
           std::to_string(++counter);
}

}  // namespace

std::string BinaryPath(const std::string& name) {
    return std::string(KVARN_BIN_DIR) + "/" + name;
}

RunResult Run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
              const std::string& input, int deadlineMs) {
    int in[2], out[2], err[2];
    // O_CLOEXEC keeps these pipe ends out of the executed program; dup2 clears the flag on the
    // copies at 0, 1 and 2.
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
        throw std::runtime_error("pipe");
    std::vector<std::string> args = argv, envs = Environment(env);
    auto argp = Pointers(args), envp = Pointers(envs);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        execve(argp[0], argp.data(), envp.data());
        // Exit code 127 marks a failed exec, and _exit skips the parent's atexit handlers and
        // stdio buffers copied into the child.
        _exit(127);
    }
    // The parent closes the child's ends so that its reads see end of file once the child's copies
    // are gone.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // The input goes out in a single write before any output is read. stdin is then closed so that
    // the child sees end of input.
    if (!input.empty()) (void)!write(in[1], input.data(), input.size());
    close(in[1]);
    RunResult r;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
    while (open > 0) {
        int wait = -1;
        // With a deadline, each poll waits only until the deadline. Once it has passed, the child
        // is killed a single time, and the loop then waits without limit for both pipes to close.
        if (deadlineMs > 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 && !r.killed) {
                kill(pid, SIGKILL);
                r.killed = true;
            }
            wait = r.killed ? -1 : int(left.count());
        }
        poll(fds, 2, wait);
        for (int i = 0; i < 2; ++i) {
            // POLLHUP counts as well, so a closed pipe is read once more, gets 0 and is retired.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? r.out : r.err).append(buf, size_t(n));
            }
        }
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    // A death by signal is reported shell-style as 128 plus the signal number, so a SIGKILL after
    // the deadline gives 137.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
              (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    return r;
}

Emulator::Emulator(std::vector<std::string> options) {
    paperPath_ = TempName("paper");
    std::vector<std::string> args = {BinaryPath("kvarn-emu"), "--paper", paperPath_};
    args.insert(args.end(), options.begin(), options.end());
    int out[2];
    if (pipe2(out, O_CLOEXEC)) throw std::runtime_error("pipe");
    auto argp = Pointers(args);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], 1);
        execv(argp[0], argp.data());
        _exit(127);
    }
    close(out[1]);
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') device_ += c;
    if (std::find(options.begin(), options.end(), "--tcp") != options.end())
        while (read(out[0], &c, 1) == 1 && c != '\n') tcpPort_ += c;
    close(out[0]);
    if (device_.empty()) throw std::runtime_error("kvarn-emu did not start");
    if (std::find(options.begin(), options.end(), "--tcp") != options.end() && tcpPort_.empty())
        throw std::runtime_error("kvarn-emu did not say its TCP port");
}

Emulator::~Emulator() {
    Stop();
    std::filesystem::remove(paperPath_);
}

int Emulator::Stop() {
    // After the first call pid_ is -1, so later calls, the destructor's among them, only return
    // -1.
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string Emulator::Paper() const {
    std::ifstream in(paperPath_);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

ConfigHome::ConfigHome(const std::string& iniText) {
    std::string templ = testing_temp() + "/xdg-XXXXXX";
    // mkdtemp replaces XXXXXX in place and creates a new folder that only the owner can use.
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp");
    dir_ = templ;
    // The ini text is written only when it is non-empty, so an empty argument leaves no file at
    // all.
    if (!iniText.empty()) std::ofstream(IniPath()) << iniText;
}

ConfigHome::~ConfigHome() {
    std::filesystem::remove_all(dir_);
}

std::string testing_temp() {
    const char* t = std::getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

}  // namespace kvarn::test
