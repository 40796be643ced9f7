/* Floor at the machine's limit for reading a child's two output streams and keeping every
 * byte: pipes enlarged to 1 MiB, one reader thread per stream reading straight into an
 * anonymous mapping that grows by remapping (no byte copied while it grows) and asks for
 * huge pages. Plain C: no runtime start-up beyond the C library's. Prints the byte counts.
 *
 * usage: keep_bytes_floor PROGRAM [ARGS...] */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

enum { PIPE_BYTES = 1 << 20, FIRST_MAP = 4 << 20 };

struct Stream {
  int fd;
  char* bytes;
  size_t size;
  size_t capacity;
  int failed;
};

static void* drain(void* arg) {
  struct Stream* s = arg;
  s->capacity = FIRST_MAP;
  s->bytes = mmap(NULL, s->capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (s->bytes == MAP_FAILED) {
    s->failed = 1;
    return NULL;
  }
  madvise(s->bytes, s->capacity, MADV_HUGEPAGE);
  for (;;) {
    if (s->capacity - s->size < PIPE_BYTES) {
      char* grown = mremap(s->bytes, s->capacity, s->capacity * 2, MREMAP_MAYMOVE);
      if (grown == MAP_FAILED) {
        s->failed = 1;
        return NULL;
      }
      s->bytes = grown;
      s->capacity *= 2;
      madvise(s->bytes, s->capacity, MADV_HUGEPAGE);
    }
    const ssize_t n = read(s->fd, s->bytes + s->size, s->capacity - s->size);
    if (n > 0) {
      s->size += (size_t)n;
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(s->fd);
  return NULL;
}

int main(int argc, char** argv) {
  if (argc < 2)
    return 2;
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
    return 1;
  fcntl(out[0], F_SETPIPE_SZ, PIPE_BYTES);
  fcntl(err[0], F_SETPIPE_SZ, PIPE_BYTES);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  pid_t pid;
  if (posix_spawn(&pid, argv[1], &actions, NULL, argv + 1, environ) != 0)
    return 1;
  close(out[1]);
  close(err[1]);
  struct Stream streams[2] = {{.fd = out[0]}, {.fd = err[0]}};
  pthread_t readers[2];
  for (int i = 0; i < 2; ++i) {
    if (pthread_create(&readers[i], NULL, drain, &streams[i]) != 0)
      return 1;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  for (int i = 0; i < 2; ++i)
    pthread_join(readers[i], NULL);
  if (streams[0].failed || streams[1].failed)
    return 1;
  printf("%zu %zu\n", streams[0].size, streams[1].size);
  return 0;
}
