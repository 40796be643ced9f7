/* Floor of a fresh thread per test, in plain C: for each of COUNT tests, create a thread
 * with a 2 MiB stack, name it after the test (as much of the name as the kernel keeps),
 * and join it. Nothing else: no report, no capture.
 *
 * usage: fresh_thread_floor_c COUNT */
#define _GNU_SOURCE
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

static void* named_body(void* arg) {
  pthread_setname_np(pthread_self(), (const char*)arg);
  return NULL;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: fresh_thread_floor_c COUNT\n");
    return 2;
  }
  const unsigned long count = strtoul(argv[1], NULL, 10);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 2 * 1024 * 1024);
  for (unsigned long i = 0; i < count; ++i) {
    char name[64];
    snprintf(name, sizeof name, "group_%lu::test_%lu", i / 100, i);
    name[15] = '\0';
    pthread_t thread;
    if (pthread_create(&thread, &attr, named_body, name) != 0)
      return 1;
    pthread_join(thread, NULL);
  }
  pthread_attr_destroy(&attr);
  return 0;
}
