#pragma once
// Opening the files a user names for reading (scripts, parameter files), and
// the rule for the files the program writes into (the log file, the
// temporary file, the lock files).

#include <cstdio>
#include <string>

namespace kestrel {

// Opens a regular file for reading ("rb"). nullptr when it cannot be opened
// or is no regular file: a folder reads as nothing, a FIFO can block the
// program before the first byte, and a device such as /dev/zero never ends.
// Opening never blocks; errno tells why it failed (EISDIR for a folder,
// EINVAL for any other kind of file).
std::FILE* openRegularFile(const std::string& name);

// Why the program must not write into the open file `fd`, or empty when it
// may. A regular file must belong to the user the program runs as and have
// no other name (hard link): someone who planted either at a name the
// program writes to (a root run's LogFile, say) would have its lines or
// records written into a file of their choosing. Other kinds of file (a
// terminal, /dev/null) are left to their own permissions. The reason reads
// "belongs to another user" or "has more than one link".
std::string writeRefusal(int fd);

}  // namespace kestrel
