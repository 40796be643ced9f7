/* Floor for the four hook checks at the machine's limit: the same four runs of the
 * stand-in as hook_floor (same payloads, environments, throw-away homes, one with a
 * registered live session, three pipes), written in plain C so that no C++ runtime starts,
 * with one thread serving the three pipes through poll. A sanity check that the startup
 * run printed the tag and the others did not is all it asserts.
 *
 * usage: hook_floor_c VESK_PATH */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

/* Each row of SCENARIOS goes through run_scenario in turn, which makes a home, builds the
   environment, spawns the program, and then feeds its input and collects both outputs in a single
   poll loop. Only when all three pipes are closed does it reap the child, delete the home and look
   for the tag. Any step that fails gives -1, which main reports as a mismatch and turns into exit
   status 1. */
extern char** environ;

#define SESSION_ID "00000000-0000-4000-8000-000000000000"

struct Scenario {
  const char* payload;
  const char* extra_env[2]; /* "NAME=value", or NULL */
  int live_session;
  int expect_tag;
};

static const struct Scenario SCENARIOS[] = {
    {"{\"source\":\"clear\",\"session_id\":\"" SESSION_ID "\"}",
     {"VESK_SESSION_ID=" SESSION_ID, "ZOR_TRAMPOLINE_GUARD=1"},
     1,
     0},
    {"{\"source\":\"startup\",\"session_id\":\"" SESSION_ID "\"}", {NULL, NULL}, 0, 1},
    {"{\"source\":\"startup\",\"agent_type\":\"mireth\",\"session_id\":\"" SESSION_ID "\"}",
     {NULL, NULL},
     0,
     0},
    {"{\"source\":\"startup\",\"session_id\":\"" SESSION_ID "\"}",
     {"VESK_HANDOFF_CHILD=1", NULL},
     0,
     0},
};

static const char* const DROPPED[] = {"ZOR_HOME",
                                      "HOME",
                                      "USERPROFILE",
                                      "VESK_HANDOFF_CHILD",
                                      "ZOR_TRAMPOLINE_GUARD",
                                      "VESK_ECHO_COMMUNE",
                                      "VESK_SKIP_RESUME",
                                      "RARIVI_CODE_TEAM_NAME"};

/* The name may be bare, as in DROPPED, or a whole NAME=value string, as in extra_env, because
   strcspn stops at the '=' or at the end. Comparing lengths first keeps HOME (4) from matching an
   entry such as HOMEPAGE=/x (8). */
static int same_name(const char* entry, const char* name, size_t length) {
  return strcspn(name, "=") == length && strncmp(entry, name, length) == 0;
}

/* Whether the entry's name is removed or set anew for the scenario. */
static int dropped(const char* entry, const struct Scenario* scenario) {
  const size_t length = strcspn(entry, "=");
  for (size_t i = 0; i < sizeof DROPPED / sizeof *DROPPED; ++i) {
    if (same_name(entry, DROPPED[i], length))
      return 1;
  }
  for (int i = 0; i < 2; ++i) {
    if (scenario->extra_env[i] != NULL && same_name(entry, scenario->extra_env[i], length))
      return 1;
  }
  return 0;
}

static int write_file(const char* path, const char* text) {
  FILE* f = fopen(path, "w");
  if (f == NULL)
    return -1;
  fputs(text, f);
  /* fputs may only fill the buffer, so a failed write can first show up when fclose flushes it. */
  return fclose(f);
}

static int register_live_session(const char* home) {
  char path[4096], text[512];
  snprintf(path, sizeof path, "%s/veskery", home);
  /* mkdir makes one level at a time, so the parent directory has to come first. */
  if (mkdir(path, 0755) != 0)
    return -1;
  snprintf(path, sizeof path, "%s/veskery/phase33-test-clear", home);
  if (mkdir(path, 0755) != 0)
    return -1;
  snprintf(path, sizeof path, "%s/veskery/phase33-test-clear/ready", home);
  if (write_file(path, "") != 0)
    return -1;
  const long pid = (long)getpid();
  snprintf(text, sizeof text,
           "{\"vesk_id\":\"phase33-test-clear\",\"started\":\"2026-05-16 00:00:00 PDT\","
           "\"mode\":\"listen\",\"pid\":%ld,\"session_id\":\"" SESSION_ID
           "\",\"state\":\"live\",\"parent_pid\":%ld}",
           pid, pid);
  snprintf(path, sizeof path, "%s/veskery/phase33-test-clear/info.json", home);
  return write_file(path, text);
}

static int remove_entry(const char* path, const struct stat* st, int flag, struct FTW* ftw) {
  (void)st;
  (void)flag;
  (void)ftw;
  /* remove takes files and empty directories alike; a nonzero result stops the nftw walk. */
  return remove(path);
}

struct Output {
  char* bytes;
  size_t size;
  size_t capacity;
};

/* Grows by doubling, so size never exceeds capacity and the subtraction cannot wrap. With 60000
   bytes held in 65536 and 65536 more arriving, one doubling to 131072 leaves 71072 free, which is
   enough. */
static int append(struct Output* out, const char* bytes, size_t n) {
  if (out->capacity - out->size < n) {
    size_t capacity = out->capacity ? out->capacity * 2 : 65536;
    while (capacity - out->size < n)
      capacity *= 2;
    /* The result is held apart until checked, since a failed realloc leaves the old block in
       place. */
    char* grown = realloc(out->bytes, capacity);
    if (grown == NULL)
      return -1;
    out->bytes = grown;
    out->capacity = capacity;
  }
  memcpy(out->bytes + out->size, bytes, n);
  out->size += n;
  return 0;
}

/* Runs the stand-in once; 0 when it ran and printed the tag as expected. */
static int run_scenario(const char* vesk, const struct Scenario* scenario) {
  char home[] = "/tmp/.tmpXXXXXX";
  if (mkdtemp(home) == NULL)
    return -1;
  if (scenario->live_session && register_live_session(home) != 0)
    return -1;

  size_t count = 0;
  while (environ[count] != NULL)
    ++count;
  /* The six extra slots are three home variables, up to two scenario settings and the closing
     NULL. */
  char** env = calloc(count + 6, sizeof *env);
  /* env holds pointers only, so these strings have to stay in place until posix_spawn has
     returned. */
  char home_vars[3][4200];
  size_t used = 0;
  for (size_t i = 0; i < count; ++i) {
    if (!dropped(environ[i], scenario))
      env[used++] = environ[i];
  }
  const char* const home_names[] = {"ZOR_HOME", "HOME", "USERPROFILE"};
  for (int i = 0; i < 3; ++i) {
    snprintf(home_vars[i], sizeof home_vars[i], "%s=%s", home_names[i], home);
    env[used++] = home_vars[i];
  }
  for (int i = 0; i < 2; ++i) {
    if (scenario->extra_env[i] != NULL)
      env[used++] = (char*)scenario->extra_env[i];
  }
  env[used] = NULL;

  int in[2], out[2], err[2];
  /* Close-on-exec leaves the child with just the three dup2 copies. If it also inherited in[1], it
     would hold its own input open and never read end of file. */
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
    return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  /* The child starts with SIGPIPE at its default, in a process group of its own, as the
   * suite starts it. */
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  char* argv[] = {(char*)vesk, "plugin-session-start", NULL};
  pid_t pid;
  const int error = posix_spawn(&pid, vesk, &actions, &attributes, argv, env);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  /* The parent gives up the child's ends; while it held out[1] or err[1] itself, the reads below
     could never reach end of file. */
  close(in[0]);
  close(out[1]);
  close(err[1]);
  free(env);
  if (error != 0)
    return -1;

  /* A blocking write of a payload larger than the pipe's free space would stop this single thread
     from draining the outputs, and the child could be stuck writing them at the same time. */
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  const char* payload = scenario->payload;
  size_t payload_left = strlen(payload);
  struct Output outputs[2] = {{0}, {0}};
  struct pollfd fds[3] = {{.fd = out[0], .events = POLLIN},
                          {.fd = err[0], .events = POLLIN},
                          {.fd = in[1], .events = POLLOUT}};
  int open_count = 3;
  char buffer[65536];
  while (open_count > 0) {
    /* poll skips negative descriptors and clears their revents, so a closed pipe keeps its slot
       with fd -1. */
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR)
        continue;
      return -1;
    }
    for (int i = 0; i < 2; ++i) {
      /* Any event counts, not just POLLIN: a closed pipe with nothing left to read reports POLLHUP
         alone, and the read then returns 0 and closes the slot. */
      if (fds[i].fd >= 0 && fds[i].revents != 0) {
        const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          if (append(&outputs[i], buffer, (size_t)n) != 0)
            return -1;
        } else if (n == 0 || errno != EINTR) {
          close(fds[i].fd);
          fds[i].fd = -1;
          --open_count;
        }
      }
    }
    if (fds[2].fd >= 0 && fds[2].revents != 0) {
      /* With nothing left to send, n is 0 and the test below closes the pipe, which is how an
         empty payload also ends in end of file for the child. */
      const ssize_t n = payload_left > 0 ? write(fds[2].fd, payload, payload_left) : 0;
      if (n > 0) {
        payload += n;
        payload_left -= (size_t)n;
      }
      /* A child that stops reading early gives EPIPE here; that ends the feeding but does not fail
         the scenario. */
      if (payload_left == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        close(fds[2].fd);
        fds[2].fd = -1;
        --open_count;
      }
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  /* FTW_DEPTH visits contents before their directory, which must be empty to be removed; FTW_PHYS
     keeps the walk from following symbolic links out of the home. */
  nftw(home, remove_entry, 16, FTW_DEPTH | FTW_PHYS);

  /* bytes is still NULL when nothing was read, so the size is tested first; 20 is the length of
     the tag. */
  const int has_tag = outputs[0].size > 0 &&
                      memmem(outputs[0].bytes, outputs[0].size, "<zor-live-auto-pick>", 20) != NULL;
  free(outputs[0].bytes);
  free(outputs[1].bytes);
  return has_tag == scenario->expect_tag ? 0 : -1;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: hook_floor_c VESK_PATH\n");
    return 2;
  }
  /* Without this, writing to a child that has already closed its input would kill this program
     instead of returning EPIPE. */
  signal(SIGPIPE, SIG_IGN);
  for (size_t i = 0; i < sizeof SCENARIOS / sizeof *SCENARIOS; ++i) {
    if (run_scenario(argv[1], &SCENARIOS[i]) != 0) {
      fprintf(stderr, "hook_floor_c: unexpected output from the stand-in\n");
      return 1;
    }
  }
  return 0;
}
