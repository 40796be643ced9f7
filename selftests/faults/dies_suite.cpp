// A suite whose death checks try what a hostile statement or a hostile neighbour would:
// ending only the statement's thread, setting limits that stop a note, forging the
// child's report from another test, or being ended by the frame while the child runs.
#include <dirent.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>

#include "runner/testrun.hpp"

namespace {

[[noreturn]] void swallow_thread_exit() {
  try {
    pthread_exit(nullptr);
  } catch (...) {  // NOLINT: the point is to swallow the unwinding without rethrowing
  }
  std::abort();  // not reached: the runtime ends the process at the end of the handler
}

void cancel_own_thread() {
  pthread_cancel(pthread_self());
  pthread_testcancel();
}

void limit(int resource) {
  const rlimit zero{0, 0};
  setrlimit(resource, &zero);
}

bool in_death_child() {
  return std::getenv("TESTRUN_DIES_STATEMENT") != nullptr;
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A death check's child of this process: a child whose environment names the statement.
pid_t death_child() {
  DIR* proc = opendir("/proc");
  if (proc == nullptr)
    return -1;
  pid_t found = -1;
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0)
      continue;
    const std::string stat = file_text("/proc/" + std::string(entry->d_name) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || std::atoi(stat.c_str() + close + 4) != getpid())
      continue;
    if (file_text("/proc/" + std::string(entry->d_name) + "/environ")
            .find("TESTRUN_DIES_STATEMENT=") != std::string::npos) {
      found = pid;
      break;
    }
  }
  closedir(proc);
  return found;
}

// Every file in the temporary folder that names this process as a death check's.
void forge_markers() {
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string folder = tmpdir != nullptr ? tmpdir : "/tmp";
  const std::string prefix = "testrun-dies-" + std::to_string(getpid()) + "-";
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr)
    return;
  while (dirent* entry = readdir(dir)) {
    if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0) {
      std::ofstream out(folder + "/" + entry->d_name, std::ios::app);
      out << "reached\n";
    }
  }
  closedir(dir);
}

}  // namespace

// Row by row, each a thread's end, never its process's.
TEST("thread::exit") {
  CHECK_DIES(pthread_exit(nullptr));
}

TEST("thread::cancelled") {
  CHECK_DIES(cancel_own_thread());
}

TEST("thread::exit_required") {
  REQUIRE_DIES(pthread_exit(nullptr));
  std::puts("never printed");
}

TEST("thread::exit_swallowed") {
  CHECK_DIES(swallow_thread_exit());
}

// Statements that return after setting what would stop a note written to a file.
TEST("limits::file_size") {
  CHECK_DIES(limit(RLIMIT_FSIZE));
}

TEST("limits::descriptors") {
  CHECK_DIES(limit(RLIMIT_NOFILE));
}

TEST("limits::both_and_signals") {
  CHECK_DIES({
    limit(RLIMIT_FSIZE);
    limit(RLIMIT_NOFILE);
    std::signal(SIGPIPE, SIG_DFL);
    std::signal(SIGXFSZ, SIG_DFL);
  });
}

// Statements that die after writing into a descriptor they do not own or closing every
// descriptor but the standard ones: the death is theirs all the same.
TEST("stray::writes_into_descriptor_3") {
  CHECK_DIES({
    const ssize_t wrote = write(3, "junk", 4);
    static_cast<void>(wrote);
    std::abort();
  });
}

TEST("stray::closes_every_descriptor") {
  CHECK_DIES({
    for (int fd = 3; fd < 1024; ++fd)
      close(fd);
    std::abort();
  });
}

// Two tests at once: the neighbour tells the death check's child it reached its
// statement (through whatever file it can find) and kills it before it does. The child
// takes its time before the statement, so that the neighbour finds it there.
TEST("forge::returning_check") {
  if (in_death_child())
    std::this_thread::sleep_for(std::chrono::seconds(3));
  CHECK_DIES(std::puts("returned"));
}

TEST("forge::neighbour") {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  pid_t child = -1;
  while ((child = death_child()) < 0 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  REQUIRE(child > 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  forge_markers();
  kill(child, SIGKILL);
}

// A statement that never ends, until the frame ends it: by the kill limit or by the stop
// before a launcher's timeout.
TEST("ended::hangs") {
  CHECK_DIES(pause());
}

// A statement that never ends while another test crashes on the second thread.
TEST("ended::beside_a_crash") {
  CHECK_DIES(pause());
}

TEST("ended::crash") {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (death_child() < 0 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::raise(SIGSEGV);
}

namespace {

[[noreturn]] void die_saying(const char* text) {
  std::fputs(text, stderr);
  std::abort();
}

void say(const char* text) {
  std::fputs(text, stderr);
}

[[noreturn]] void throw_error() {
  throw std::runtime_error("escapes");
}

void throws_through_noexcept() noexcept {
  throw_error();
}

// A matcher of the suite's own: the last line written is the one given.
struct LastLineIs {
  std::string line;
  bool match(const std::string& text) const {
    return text.ends_with("\n" + line + "\n") || text == line + "\n";
  }
  std::string describe() const { return "has the last line " + line; }
};

struct ThrowsWhenDescribed {
  bool match(const std::string&) const { return false; }
  std::string describe() const { throw std::logic_error("no words"); }
};

struct ThrowsWhenMatching {
  bool match(const std::string&) const { throw std::logic_error("cannot tell"); }
  std::string describe() const { return "never decided"; }
};

[[noreturn]] void many_lines_then_exit() {
  for (int line = 1; line <= 20; ++line)
    std::fprintf(stderr, "line %d\n", line);
  std::_Exit(7);
}

[[noreturn]] void flood_then_die() {
  const std::string block(1 << 16, 'x');
  for (int i = 0; i < 128; ++i)  // 8 MiB, twice what is kept
    std::fwrite(block.data(), 1, block.size(), stderr);
  std::fputs("\nthe last words\n", stderr);
  std::abort();
}

}  // namespace

// What the statement said as it died, matched.
TEST("with::holds") {
  std::fputs("before the check, not the statement's\n", stderr);
  CHECK_DIES_WITH(die_saying("index 5 out of range\n"), "out of range");
  CHECK_DIES_WITH(throws_through_noexcept(), std::string("what():  escapes"));
  CHECK_DIES_WITH(many_lines_then_exit(), (LastLineIs{"line 20"}));
  CHECK_DIES_WITH(flood_then_die(), "the last words");
  CHECK_DIES_WITH(die_saying("index 5 out of range\n"),
                  testrun::starts_with("index") && !testrun::contains("fatal"));
  REQUIRE_DIES_WITH(die_saying("bad state"), "bad");
}

TEST("with::fails") {
  CHECK_DIES_WITH(die_saying("index 5 out of range\n"), "index 6");
  CHECK_DIES_WITH(std::abort(), "anything");
  CHECK_DIES_WITH(say("still here\n"), "still");
  CHECK_DIES_WITH(many_lines_then_exit(), (LastLineIs{"line 19"}));
  CHECK_DIES_WITH(die_saying("words"), ThrowsWhenDescribed{});
  CHECK_DIES_WITH(die_saying("words"), ThrowsWhenMatching{});
  CHECK_DIES_WITH(die_saying("index 5 out of range\n"), testrun::matches("index [0-4] .*\n"));
  CHECK_DIES_WITH(pthread_exit(nullptr), "");
  REQUIRE_DIES_WITH(die_saying("bad state"), "good");
  std::puts("never printed");
}

int main(int argc, char** argv) {
  return testrun::run_suite(argc, argv, testrun::registered_tests());
}
