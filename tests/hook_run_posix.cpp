#include "tests/hook_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "runner/core/page_buffer.hpp"
#include "runner/execution/process_end.hpp"
#include "tests/text_search.hpp"

extern char** environ;

namespace testrun {
namespace {

constexpr std::size_t PIPE_BYTES = 1024 * 1024;

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      close();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { close(); }

  int get() const { return fd_; }
  void close() {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read_end;
  Fd write_end;
};

// Linux's vfork lends the child this memory until it execs; ThreadSanitizer's turns it into
// a fork, where the child's start error must come back through a pipe as after a fork.
#if defined(__linux__) && !defined(__SANITIZE_THREAD__)
#define TESTRUN_SHARED_VFORK 1
#else
#define TESTRUN_SHARED_VFORK 0
#endif

// What a pipe holds unless it is made larger.
constexpr std::size_t USUAL_PIPE_BYTES = 64 * 1024;

// Both ends close on exec, so that a program started meanwhile by another thread cannot
// inherit them and keep them open.
std::optional<int> open_pipe(Pipe& pipe) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    return errno;
  pipe.read_end = Fd(fds[0]);
  pipe.write_end = Fd(fds[1]);
  return std::nullopt;
}

// A large pipe lets a program that writes much run on while the reader copies: far fewer
// switches between the two. Only a pipe that carries much is made large: a program whose
// output pipe was large from the start ran about 0.1 ms longer, however little it wrote.
// Where the system refuses, the usual size serves.
void make_large(int fd) {
#ifdef F_SETPIPE_SZ
  (void)::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(PIPE_BYTES));
#else
  static_cast<void>(fd);
#endif
}

void ignore_sigpipe() {
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

std::string_view env_name(std::string_view entry) {
  return entry.substr(0, entry.find('='));
}

// The suite's environment at this moment with the changes applied, the last change of a
// name winning.
std::vector<std::string> child_environment(const std::vector<EnvChange>& changes) {
  std::set<std::string, std::less<>> changed;
  for (const EnvChange& change : changes)
    changed.insert(change.name);
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (!changed.contains(env_name(*entry)))
      entries.emplace_back(*entry);
  }
  // Set names follow in the order of their last change.
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const auto later =
        std::find_if(changes.begin() + static_cast<std::ptrdiff_t>(i) + 1, changes.end(),
                     [&](const EnvChange& c) { return c.name == changes[i].name; });
    if (later == changes.end() && changes[i].value) {
      entries.push_back(changes[i].name + "=" + *changes[i].value);
    }
  }
  return entries;
}

std::vector<char*> c_array(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings)
    pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The file a command name stands for: the first executable file of that name on the
// suite's PATH, as a shell finds it. A name with a slash is a path already.
std::optional<std::string> find_program(const std::string& name) {
  if (name.find('/') != std::string::npos)
    return name;
  const char* path = std::getenv("PATH");
  const std::string_view dirs = path != nullptr ? path : "/bin:/usr/bin";
  std::size_t from = 0;
  while (from <= dirs.size()) {
    std::size_t to = dirs.find(':', from);
    if (to == std::string_view::npos)
      to = dirs.size();
    const std::string_view dir = dirs.substr(from, to - from);
    const std::string candidate = (dir.empty() ? std::string(".") : std::string(dir)) + "/" + name;
    struct stat node;
    if (::stat(candidate.c_str(), &node) == 0 && S_ISREG(node.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    from = to + 1;
  }
  return std::nullopt;
}

// Gives `fd` to the child as `target`, open across exec.
bool give_descriptor(int fd, int target) {
  if (fd == target)
    return ::fcntl(fd, F_SETFD, 0) == 0;
  return ::dup2(fd, target) == target;
}

// Where the child leaves the error number when the program cannot be started: after a
// vfork, the parent's own memory, which it reads once it runs again (when the child has
// exec'd or exited); after a fork, a pipe that closes on exec.
struct StartReport {
  volatile int* error = nullptr;
  int fd = -1;
};

// In the child, between the split and exec: only system calls, which are safe there
// (with vfork the child runs in the parent's memory, on its stack, until it execs).
[[noreturn]] void become_program(const char* program, char* const* argv, char* const* envp,
                                 const Pipe& in, const Pipe& out, const Pipe& err,
                                 StartReport report, pid_t parent) {
  int error = 0;
#ifdef __linux__
  // The program dies with the thread that started it, which is the one waiting for it:
  // a run killed outright (SIGKILL to its whole group) leaves no sibling running.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
    ::_exit(127);
#else
  static_cast<void>(parent);
#endif
  // A group of its own, which the runner kills when the run ends before the program does
  // (and with it anything the program started).
  if (::setpgid(0, 0) != 0)
    error = errno;
  if (error == 0 && (!give_descriptor(in.read_end.get(), STDIN_FILENO) ||
                     !give_descriptor(out.write_end.get(), STDOUT_FILENO) ||
                     !give_descriptor(err.write_end.get(), STDERR_FILENO)))
    error = errno;
  if (error == 0) {
    // The suite ignores SIGPIPE and its threads may block signals; the child starts clean.
    // No handler of the suite may run in the child either, in memory it shares with its
    // parent: every caught signal is put back to its default before any is let through
    // (the child's dispositions are its own).
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &plain, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) {
      struct sigaction now {};
      if (::sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_DFL &&
          now.sa_handler != SIG_IGN)
        ::sigaction(sig, &plain, nullptr);
    }
    sigset_t no_mask;
    sigemptyset(&no_mask);
    ::sigprocmask(SIG_SETMASK, &no_mask, nullptr);
    ::execve(program, argv, envp);
    error = errno;
  }
  if (report.error != nullptr)
    *report.error = error;
  else
    (void)!::write(report.fd, &error, sizeof error);
  ::_exit(127);
}

// Starts the program; 0 and its pid, or the error number. Started here, on the thread that
// then waits for the program, which is what the parent-death signal is tied to. Linux
// starts it with vfork: the child borrows the parent's memory until it execs, so neither
// copies the page tables nor takes copy-on-write faults afterwards (a plain fork cost
// about 30 page faults per run of the program).
int spawn(const HookCommand& command, const Pipe& in, const Pipe& out, const Pipe& err,
          pid_t& pid) {
  // The checked path starts as it is: a name without a slash is not looked up on PATH,
  // so that `vesk` means ./vesk, the file that was checked, and not a namesake elsewhere.
  // Only a runner prefix's program is a command name.
  const std::optional<std::string> program =
      command.search_path ? find_program(command.program) : command.program;
  if (!program)
    return ENOENT;
  std::vector<std::string> argv_strings{command.program};
  argv_strings.insert(argv_strings.end(), command.arguments.begin(), command.arguments.end());
  std::vector<std::string> env_strings = child_environment(command.env_changes);
  std::vector<char*> argv = c_array(argv_strings);
  std::vector<char*> envp = c_array(env_strings);

  // Whatever the program starts in its group must be held by the keeper from its first
  // moments, so the keeper comes first and the group is registered as soon as this thread
  // runs again (after a vfork, a few microseconds after the program's exec).
  start_keeping_process_groups();
  const pid_t parent = ::getpid();
  // No signal reaches the child before it has put the suite's handlers away; the thread's
  // own mask comes back at once in the parent.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
#if TESTRUN_SHARED_VFORK
  volatile int start_error = 0;
  const StartReport report_to{&start_error, -1};
#else
  Pipe report;
  if (auto error = open_pipe(report))
    return *error;
  const StartReport report_to{nullptr, report.write_end.get()};
#endif
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
#if TESTRUN_SHARED_VFORK
  pid = ::vfork();
#else
  pid = ::fork();
#endif
  if (pid == 0)
    become_program(program->c_str(), argv.data(), envp.data(), in, out, err, report_to, parent);
  const int split_error = errno;
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (pid < 0)
    return split_error;
#if TESTRUN_SHARED_VFORK
  // The child made its group before it exec'd or gave up.
  register_process_group(pid);
  const int error = start_error;
  const bool started = error == 0;
#else
  // Also from here, so that the group exists when it is registered, whichever call comes
  // first.
  (void)::setpgid(pid, pid);
  register_process_group(pid);
  report.write_end.close();
  int error = 0;
  ssize_t n;
  do {
    n = ::read(report.read_end.get(), &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  const bool started = n != static_cast<ssize_t>(sizeof error);
#endif
  if (!started) {
    // The program never started: the child is reaped here and nothing else waits.
    forget_process_group(pid);
    int ignored = 0;
    while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
    return error;
  }
  return 0;
}

// One output of the program as it is read: straight into a buffer that grows without
// copying what it holds (a small output stays small) and keeps the bytes, so that the
// outcome's texts are views of them. The texts watched for are looked for in each read's
// bytes right away, while the cache still holds them; the bytes are decoded only if a
// check asks for the text.
struct OutputPipe {
  OutputPipe(Fd end, const std::vector<std::string>& parts) : fd(std::move(end)) {
    for (const std::string& part : parts)
      searches.emplace_back(part);
  }

  Fd fd;
  PageBuffer bytes;
  std::vector<GrowingSearch> searches;  // the texts looked for, searched as the bytes come
  bool failed = false;                  // reading failed: the stream is empty
  bool large = false;                   // the pipe was made large

  // Reads what the pipe holds; closes it at its end or on an error.
  void read_some() {
    // The usual output is a few hundred bytes: the room asked for starts at a page and
    // doubles with what came, so that a small output touches few fresh pages.
    constexpr std::size_t FIRST_READ = 4 * 1024;
    const std::size_t want = std::clamp(bytes.size(), FIRST_READ, PIPE_BYTES);
    char* at = bytes.room(want);
    const ssize_t n = ::read(fd.get(), at, bytes.room_size());
    if (n > 0) {
      bytes.commit(static_cast<std::size_t>(n));
      if (!large && bytes.size() >= USUAL_PIPE_BYTES) {
        make_large(fd.get());
        large = true;
      }
      for (GrowingSearch& search : searches)
        search.advance(bytes.view());
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      failed = n < 0;
      fd.close();
    }
  }

  // The stream read.
  DecodedStream take() {
    if (failed)
      return DecodedStream();
    return DecodedStream(std::move(bytes), std::move(searches));
  }
};

// Writes as much of the rest of the input as the pipe takes; closes the pipe once all is
// written or on an error (the program may exit without reading: that is its business).
void write_some(Fd& fd, std::string_view& rest) {
  const ssize_t n = ::write(fd.get(), rest.data(), rest.size());
  if (n > 0)
    rest.remove_prefix(static_cast<std::size_t>(n));
  if ((n < 0 && errno != EINTR && errno != EAGAIN) || rest.empty())
    fd.close();
}

// True once the program has ended; it is left to be reaped.
bool has_ended(pid_t pid) {
  siginfo_t ended{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         ended.si_pid == pid;
}

// Reads one output to its end on a thread of its own, once both outputs have grown
// large: every fresh page a large output is kept in is cleared by the kernel first, and
// two readers clear them on two processors (a single reader took about twice as long as
// two for 2 x 64 MiB). Its end is told through a pipe, which the serving loop polls with
// the others. When it goes before that end (the test is leaving early), the program's
// group is killed first, so that joining the thread cannot wait on the program.
class SideReader {
 public:
  SideReader(pid_t pid, OutputPipe& pipe) : pid_(pid), pipe_(pipe) {}
  SideReader(const SideReader&) = delete;
  SideReader& operator=(const SideReader&) = delete;
  ~SideReader() {
    if (!thread_.joinable())
      return;
    if (!done_.load(std::memory_order_acquire))
      (void)::kill(-pid_, SIGKILL);
    thread_.join();
  }

  // True when the thread runs, the output then its alone; false when none could be had
  // (the caller reads on).
  bool start() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
      return false;
    ended_ = Fd(fds[0]);
    try {
      thread_ = std::thread([this, tell = Fd(fds[1])]() mutable {
        while (pipe_.fd.get() >= 0)
          pipe_.read_some();
        done_.store(true, std::memory_order_release);
        tell.close();
      });
      return true;
    } catch (const std::system_error&) {
      ended_.close();
      return false;
    }
  }
  // Readable once the output has ended; -1 when no thread reads.
  int ended_fd() const { return ended_.get(); }
  void finish() {
    thread_.join();
    ended_.close();
  }

 private:
  pid_t pid_;
  OutputPipe& pipe_;
  std::thread thread_;
  std::atomic<bool> done_{false};
  Fd ended_;
};

// Serves the three pipes on the calling thread, as the program needs them, until both
// outputs have ended: no thread is started for a run of usual, small outputs, for which
// one costs more than the run's reading. Whether the program has ended is looked at every
// few milliseconds, quiet pipes or not: once it has, whatever it left running is killed
// with its group, so that nothing it left holds the pipes open or keeps them flowing. 0,
// or the error number of a failed poll.
int serve_pipes(pid_t pid, Fd& in, std::string_view input, OutputPipe& out, OutputPipe& err) {
  constexpr auto LOOK_EVERY = std::chrono::milliseconds(5);
  constexpr std::size_t LARGE = PIPE_BYTES;
  if (input.empty())
    in.close();
  bool group_killed = false;
  auto next_look = std::chrono::steady_clock::now() + LOOK_EVERY;
  SideReader side(pid, err);
  bool err_aside = false;  // the side reader has the standard error, which is then its alone
  const auto err_here = [&] { return !err_aside && err.fd.get() >= 0; };
  // Until the input is written too: a program may close its outputs and read on.
  while (out.fd.get() >= 0 || err_here() || in.get() >= 0 || side.ended_fd() >= 0) {
    if (!err_aside && out.fd.get() >= 0 && err.fd.get() >= 0 && out.bytes.size() >= LARGE &&
        err.bytes.size() >= LARGE)
      err_aside = side.start();
    pollfd fds[4] = {{out.fd.get(), POLLIN, 0},
                     {err_here() ? err.fd.get() : -1, POLLIN, 0},
                     {in.get(), POLLOUT, 0},
                     {side.ended_fd(), POLLIN, 0}};
    const int timeout = group_killed ? -1 : static_cast<int>(LOOK_EVERY.count());
    const int ready = ::poll(fds, 4, timeout);
    if (ready < 0) {
      if (errno == EINTR)
        continue;
      return errno;
    }
    if (!group_killed && (ready == 0 || std::chrono::steady_clock::now() >= next_look)) {
      if (has_ended(pid)) {
        (void)::kill(-pid, SIGKILL);
        group_killed = true;
      }
      next_look = std::chrono::steady_clock::now() + LOOK_EVERY;
    }
    if (ready == 0)
      continue;
    if (fds[2].revents != 0)
      write_some(in, input);
    if (fds[0].revents != 0)
      out.read_some();
    if (fds[1].revents != 0)
      err.read_some();
    if (fds[3].revents != 0)
      side.finish();
  }
  return 0;
}

// Waits for `pid` to end without a time limit, then ends what is left of its process
// group: a background child still holding the output pipes would keep the readers from
// ever reaching their end. The program is reaped only after that kill and after its group
// is forgotten, so that its process id, which is the group's, cannot yet name a newer
// process's group. 0 and its status word, or the error number.
int wait_for(pid_t pid, int& wait_status) {
  siginfo_t ended;
  while (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT) != 0) {
    if (errno != EINTR) {
      forget_process_group(pid);
      return errno;
    }
  }
  (void)::kill(-pid, SIGKILL);
  forget_process_group(pid);
  while (::waitpid(pid, &wait_status, 0) < 0) {
    if (errno != EINTR)
      return errno;
  }
  return 0;
}

}  // namespace

Expected<HookOutcome, StepError> run_hook_command(const HookCommand& command) {
  ignore_sigpipe();
  Pipe in, out, err;
  for (Pipe* pipe : {&in, &out, &err}) {
    if (auto error = open_pipe(*pipe))
      return Unexpected(StepError::os(*error));
  }
  std::string_view input = command.stdin_bytes ? std::string_view(*command.stdin_bytes) : "";
  if (input.size() > USUAL_PIPE_BYTES)
    make_large(in.write_end.get());
  // What the pipe takes of the input is in it before the program starts, which then finds
  // it at once (the usual input is all of it, and the pipe is closed here); the rest is
  // written as the program reads.
  if (!input.empty()) {
    (void)::fcntl(in.write_end.get(), F_SETFL, ::fcntl(in.write_end.get(), F_GETFL) | O_NONBLOCK);
    write_some(in.write_end, input);
  }
  pid_t pid = 0;
  if (const int error = spawn(command, in, out, err, pid)) {
    return Unexpected(StepError::os(error, command.program));
  }
  in.read_end.close();
  out.write_end.close();
  err.write_end.close();

  OutputPipe out_pipe(std::move(out.read_end), command.stdout_parts);
  OutputPipe err_pipe(std::move(err.read_end), command.stderr_parts);
  const int serve_error = serve_pipes(pid, in.write_end, input, out_pipe, err_pipe);
  if (serve_error != 0)
    (void)::kill(-pid, SIGKILL);  // nothing is read any more: the program must not wait on it
  int wait_status = 0;
  const int wait_error = wait_for(pid, wait_status);
  if (serve_error != 0)
    return Unexpected(StepError::os(serve_error));
  if (wait_error != 0)
    return Unexpected(StepError::os(wait_error, command.program));
  return HookOutcome{ExitStatus::from_wait_status(wait_status), out_pipe.take(), err_pipe.take()};
}

}  // namespace testrun
