/*
 * Opens user-named files for reading only when they are regular files, and judges whether an open
 * descriptor may be written into. Both checks run fstat on the open descriptor, so the file
 * checked is the file used.
 */
#include "base/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kestrel {

std::FILE* openRegularFile(const std::string& name) {
  // Non-blocking, so that a FIFO without a writer cannot hold the open.
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    // If fstat itself fails, status stays zeroed, so the reason falls to EINVAL.
    const int reason = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = reason;
    return nullptr;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* file = ::fdopen(fd, "rb");
  if (!file) {
    // errno is saved before close, which may change it.
    const int reason = errno;
    ::close(fd);
    errno = reason;
  }
  return file;
}

std::string writeRefusal(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return "cannot be examined";
  if (!S_ISREG(status.st_mode)) return {};
  if (status.st_uid != ::geteuid()) return "belongs to another user";
  if (status.st_nlink > 1) return "has more than one link";
  return {};
}

}  // namespace kestrel
