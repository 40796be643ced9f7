/* Runs one command (standard output to /dev/null) and prints the largest sum, over the
 * command's process and its direct children read at the same moment, of their
 * proportional set sizes (Pss of /proc/PID/smaps_rollup, KiB): pages two processes share
 * count half to each, so that a supervised run's two processes are not charged twice for
 * what a fork shares. Polled every millisecond.
 *
 * usage: tree_pss command [args...] */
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

static long read_pss(pid_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/smaps_rollup", (int)pid);
  FILE* file = fopen(path, "r");
  if (file == NULL)
    return 0;
  char line[256];
  long kib = 0;
  while (fgets(line, sizeof line, file) != NULL) {
    if (strncmp(line, "Pss:", 4) == 0) {
      kib = strtol(line + 4, NULL, 10);
      break;
    }
  }
  fclose(file);
  return kib;
}

static long children_pss(pid_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/task/%d/children", (int)pid, (int)pid);
  FILE* file = fopen(path, "r");
  if (file == NULL)
    return 0;
  long sum = 0;
  int child;
  while (fscanf(file, "%d", &child) == 1)
    sum += read_pss((pid_t)child);
  fclose(file);
  return sum;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: tree_pss command [args...]\n");
    return 2;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[1], &actions, NULL, argv + 1, environ) != 0) {
    fprintf(stderr, "tree_pss: cannot start %s\n", argv[1]);
    return 2;
  }
  const struct timespec pause = {0, 1000000};
  int status = 0;
  long peak = 0;
  for (;;) {
    const long sum = read_pss(pid) + children_pss(pid);
    if (sum > peak)
      peak = sum;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid)
      break;
    nanosleep(&pause, NULL);
  }
  printf("%ld\n", peak);
  return 0;
}
