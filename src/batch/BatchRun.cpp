#include "BatchRun.h"

#include "formats/Orientation.h"
#include "platform/Parallel.h"
#include "platform/Random.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <new>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tavrix {

namespace {

using TClock = std::chrono::steady_clock;

// A child's exit status when a signal stopped its job before the output was written.
constexpr int InterruptedStatus = 3;
// A child's exit status when its picture did not fit a command's crop or size.
constexpr int UsageStatus = 2;

// The parent's signal handlers only note the signal and wake the loop through a pipe.
std::atomic<int> ParentSignal{0};
int WakePipe[2] = {-1, -1};
// The child's handler only notes the signal; the job looks at it between its steps.
std::atomic<int> ChildSignal{0};

extern "C" void OnParentSignal(int signal) {
    const int saved = errno;
    if (signal != SIGCHLD) ParentSignal.store(signal);
    const char byte = 0;
    [[maybe_unused]] const ssize_t ignored = ::write(WakePipe[1], &byte, 1);
    errno = saved;
}

extern "C" void OnChildSignal(int signal) {
    ChildSignal.store(signal);
}

void Handle(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

// The library's text for running out of memory means nothing to a user.
const char* Describe(const std::exception& e) {
    return dynamic_cast<const std::bad_alloc*>(&e) ? "out of memory" : e.what();
}

unsigned Cores() {
    return std::max(1u, std::thread::hardware_concurrency());
}

struct TJob {
    std::string Input, Output;
};

struct TRunning {
    std::size_t Job;
    int ErrorPipe;
};

class TBatchRun {
public:
    explicit TBatchRun(const TBatchOptions& o) : options(o) {
        many = o.Mode == TBatchOptions::TMode::Many;
        progress = many && ::isatty(STDERR_FILENO);
        jobsAtOnce = many ? std::size_t(o.Jobs ? o.Jobs : int(Cores())) : 1;
        // The option wins over TAVRIX_THREADS, which ThreadCount() already reads.
        const int threads = o.Threads ? o.Threads : ThreadCount();
        threadsPerJob = std::max(1, threads / int(std::max<std::size_t>(1, jobsAtOnce)));
    }

    int Run();

private:
    void Plan();
    void Launch(std::size_t job);
    void Reap();
    void Finished(const TRunning& r, int status);
    [[noreturn]] void RunChild(const TJob& job, int errorPipe);
    void Report(const std::string& line, std::FILE* stream);
    void DrawProgress();

    const TBatchOptions& options;
    bool many = false, progress = false;
    std::size_t jobsAtOnce = 1;
    int threadsPerJob = 1;
    std::vector<TJob> jobs;
    std::vector<std::size_t> queue; // jobs still to start, in input order
    std::size_t nextInQueue = 0;
    std::map<pid_t, TRunning> running;
    std::size_t done = 0, failed = 0;
    bool misused = false; // some job's command did not fit its picture
    bool progressShown = false;
    TClock::time_point started = TClock::now();
};

void TBatchRun::Plan() {
    if (!many) {
        jobs.push_back({options.Inputs.front(), options.Output});
        queue.push_back(0);
        return;
    }
    std::error_code made;
    std::filesystem::create_directories(options.OutDir, made);
    // Two inputs of the same name from different folders would land on one output,
    // the second silently replacing the first.
    std::map<std::string, std::string> writtenFrom;
    for (const std::string& input : options.Inputs) {
        std::filesystem::path name = std::filesystem::path(input).filename();
        // A picture of a format that is only read (HEIC, AVIF) comes out in the one
        // it is saved as by default.
        if (const auto format = FormatFromExtension(ExtensionOfPath(input));
            format && !CanSave(*format))
            name.replace_extension(ExtensionOf(SaveFormatFor(*format)));
        const std::string output = (std::filesystem::path(options.OutDir) / name).string();
        jobs.push_back({input, output});
        if (const auto [it, fresh] = writtenFrom.emplace(output, input); !fresh) {
            ++failed;
            Report("tavrix-batch: " + input + ": skipped, " + output + " is the output of " +
                       it->second,
                   stderr);
            continue;
        }
        queue.push_back(jobs.size() - 1);
    }
}

void TBatchRun::Report(const std::string& line, std::FILE* stream) {
    if (progressShown) std::fputs("\r\033[K", stderr);
    std::fputs((line + "\n").c_str(), stream);
    std::fflush(stream);
    if (progress) DrawProgress();
}

void TBatchRun::DrawProgress() {
    const std::size_t finished = done + failed, total = jobs.size();
    const double seconds = std::chrono::duration<double>(TClock::now() - started).count();
    const double rate = seconds > 0 ? double(finished) / seconds : 0;
    char line[160];
    if (finished && rate > 0)
        std::snprintf(line, sizeof line, "[%zu/%zu] %zu failed, %.1f files/s, %.0f s left",
                      finished, total, failed, rate, double(total - finished) / rate);
    else
        std::snprintf(line, sizeof line, "[%zu/%zu] %zu failed", finished, total, failed);
    std::fprintf(stderr, "\r\033[K%s", line);
    std::fflush(stderr);
    progressShown = true;
}

void TBatchRun::RunChild(const TJob& job, int errorPipe) {
    ::close(WakePipe[0]);
    ::close(WakePipe[1]);
    Handle(SIGINT, OnChildSignal);
    Handle(SIGTERM, OnChildSignal);
    Handle(SIGCHLD, SIG_DFL);
    // A reader that went away is an error of this job, not a reason to die silently.
    Handle(SIGPIPE, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Each picture starts from the seed, so the pictures do not depend on how many
    // jobs ran at once or in what order they finished.
    if (options.Seed) FixSeed(*options.Seed);
    if (options.KeepOrientation) SetOrientationRule(TOrientationRule::AsStored);
    SetThreadCount(threadsPerJob);
    std::string message;
    int status = 0;
    try {
        RunBatchJob(job.Input, job.Output, options.Steps, options.To, &ChildSignal, options.Save);
    } catch (const EBatchInterrupted&) {
        status = InterruptedStatus;
    } catch (const EUsage& e) {
        message = e.what();
        status = UsageStatus;
    } catch (const std::exception& e) {
        message = Describe(e);
        status = 1;
    }
    if (!message.empty()) {
        // Short enough for the pipe's buffer, so the write cannot wait for the parent.
        message.resize(std::min<std::size_t>(message.size(), 3000));
        [[maybe_unused]] const ssize_t ignored = ::write(errorPipe, message.data(), message.size());
    }
    ::_exit(status);
}

void TBatchRun::Launch(std::size_t job) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("cannot start a job: ") + std::strerror(errno));
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        throw std::runtime_error(std::string("cannot start a job: ") + std::strerror(errno));
    }
    if (pid == 0) {
        ::close(pipeEnds[0]);
        RunChild(jobs[job], pipeEnds[1]);
    }
    ::close(pipeEnds[1]);
    running.emplace(pid, TRunning{job, pipeEnds[0]});
}

void TBatchRun::Finished(const TRunning& r, int status) {
    std::string message;
    char buffer[4096];
    for (ssize_t got; (got = ::read(r.ErrorPipe, buffer, sizeof buffer)) > 0;)
        message.append(buffer, std::size_t(got));
    ::close(r.ErrorPipe);
    const TJob& job = jobs[r.Job];
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == 0) {
        ++done;
        if (many) {
            char counter[48];
            std::snprintf(counter, sizeof counter, "[%zu/%zu] ", done + failed, jobs.size());
            Report(std::string(counter).append(job.Input).append(" -> ").append(job.Output),
                   stdout);
        }
        return;
    }
    if (code == InterruptedStatus) return; // neither done nor failed: skipped
    ++failed;
    misused = misused || code == UsageStatus;
    if (message.empty())
        message = WIFSIGNALED(status) ? std::string("stopped by ") + strsignal(WTERMSIG(status))
                                      : "failed";
    Report("tavrix-batch: " + (many ? job.Input + ": " : std::string()) + message, stderr);
}

void TBatchRun::Reap() {
    for (;;) {
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, WNOHANG);
        if (pid <= 0) return;
        const auto it = running.find(pid);
        if (it == running.end()) continue;
        const TRunning r = it->second;
        running.erase(it);
        Finished(r, status);
    }
}

int TBatchRun::Run() {
    if (::pipe2(WakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error(std::string("cannot start: ") + std::strerror(errno));
    Handle(SIGINT, OnParentSignal);
    Handle(SIGTERM, OnParentSignal);
    Handle(SIGCHLD, OnParentSignal);
    Plan();
    if (progress) DrawProgress();
    int forwarded = 0;
    while (nextInQueue < queue.size() || !running.empty()) {
        const int signal = ParentSignal.load();
        if (signal && signal != forwarded) {
            // Ctrl+C reaches the whole process group, but a SIGTERM sent to this
            // process alone must reach the jobs too.
            for (const auto& [pid, r] : running)
                ::kill(pid, signal);
            forwarded = signal;
        }
        while (!signal && running.size() < jobsAtOnce && nextInQueue < queue.size())
            Launch(queue[nextInQueue++]);
        if (signal && running.empty()) break;
        pollfd wake{WakePipe[0], POLLIN, 0};
        ::poll(&wake, 1, progress ? 500 : -1);
        char drain[64];
        while (::read(WakePipe[0], drain, sizeof drain) > 0) {
        }
        Reap();
        if (progress) DrawProgress();
    }
    if (progressShown) std::fputs("\r\033[K", stderr);
    const int signal = ParentSignal.load();
    if (many) {
        const std::size_t skipped = jobs.size() - done - failed;
        std::fprintf(stderr, "tavrix-batch: done %zu, failed %zu, skipped %zu\n", done, failed,
                     skipped);
    }
    if (signal) return 128 + signal;
    return misused ? UsageStatus : failed ? 1 : 0;
}

} // namespace

int RunBatch(const TBatchOptions& options) {
    TBatchRun run(options);
    return run.Run();
}

} // namespace tavrix
