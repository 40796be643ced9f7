/* Writes MIB mebibytes of ASCII text on standard output in 4 KiB write calls, the pieces
 * in which the capture benchmark's test prints; `pour MIB | cat >/dev/null` is the floor
 * for capturing that output.
 *
 * usage: pour MIB */
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  const unsigned long long mib = argc > 1 ? strtoull(argv[1], NULL, 10) : 256;
  char piece[4096];
  memset(piece, 'x', sizeof piece);
  for (unsigned long long done = 0; done < (mib << 20); done += sizeof piece) {
    size_t left = sizeof piece;
    while (left > 0) {
      const ssize_t n = write(STDOUT_FILENO, piece + (sizeof piece - left), left);
      if (n <= 0)
        return 1;
      left -= (size_t)n;
    }
  }
  return 0;
}
