/* Runs one command (standard output to /dev/null) and prints the sum, over the command's
 * process and its direct children, of each process's peak resident set (VmHWM, KiB), as
 * last seen while it lived. Polled every millisecond: the peak of a process that grows
 * during its last millisecond is read a little low.
 *
 * usage: tree_hwm command [args...] */
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

#define MAX_PIDS 16

static pid_t pids[MAX_PIDS];
static long peaks[MAX_PIDS];
static int known = 0;

static long read_hwm(pid_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
  FILE* file = fopen(path, "r");
  if (file == NULL)
    return -1;
  char line[256];
  long kib = -1;
  while (fgets(line, sizeof line, file) != NULL) {
    if (strncmp(line, "VmHWM:", 6) == 0) {
      kib = strtol(line + 6, NULL, 10);
      break;
    }
  }
  fclose(file);
  return kib;
}

static void note(pid_t pid) {
  const long kib = read_hwm(pid);
  if (kib <= 0)
    return;
  for (int i = 0; i < known; ++i) {
    if (pids[i] == pid) {
      if (kib > peaks[i])
        peaks[i] = kib;
      return;
    }
  }
  if (known < MAX_PIDS) {
    pids[known] = pid;
    peaks[known] = kib;
    ++known;
  }
}

static void note_children(pid_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/task/%d/children", (int)pid, (int)pid);
  FILE* file = fopen(path, "r");
  if (file == NULL)
    return;
  int child;
  while (fscanf(file, "%d", &child) == 1)
    note((pid_t)child);
  fclose(file);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: tree_hwm command [args...]\n");
    return 2;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[1], &actions, NULL, argv + 1, environ) != 0) {
    fprintf(stderr, "tree_hwm: cannot start %s\n", argv[1]);
    return 2;
  }
  const struct timespec pause = {0, 1000000};
  int status = 0;
  for (;;) {
    note(pid);
    note_children(pid);
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid)
      break;
    nanosleep(&pause, NULL);
  }
  long sum = 0;
  for (int i = 0; i < known; ++i)
    sum += peaks[i];
  printf("%ld\n", sum);
  return 0;
}
