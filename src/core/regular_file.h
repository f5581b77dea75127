#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <streambuf>
#include <string>

// Opens `path` for reading only when it is a regular file. It is opened without blocking (a FIFO
// would wait for a writer) and checked through the open descriptor, so that a FIFO, a device, a
// socket or a folder, named directly or behind a link swapped at any moment, is refused before a
// byte is read. Returns the descriptor, which the caller closes. Throws std::runtime_error
// "cannot open <path>: <reason>" or "not a regular file: <path>".
int openRegularFile(const std::string& path);

// Reads up to `count` bytes of `fd` into `into`, reading on after a short read or one that a
// signal interrupted: fewer bytes only at the end of the file. The bytes read, or -1 with errno
// set when a read fails.
ssize_t readUpTo(int fd, void* into, std::size_t count);

// The same file as a seekable binary stream buffer that owns, and closes, the descriptor.
std::unique_ptr<std::streambuf> openRegularFileBuffer(const std::string& path);
