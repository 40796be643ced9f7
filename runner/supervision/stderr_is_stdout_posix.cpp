/*
 * Compares device and inode of both descriptors; if either cannot be examined, the answer is
 * false.
 */
#include "runner/supervision/stderr_is_stdout.hpp"

#include <sys/stat.h>
#include <unistd.h>

namespace testrun {

bool stderr_is_stdout() {
  struct stat out {};
  struct stat err {};
  return ::fstat(STDOUT_FILENO, &out) == 0 && ::fstat(STDERR_FILENO, &err) == 0 &&
         out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

}  // namespace testrun
