// A thread parked deep in a chain of calls, for the crash benchmarks that walk
// real threads: it waits in a read of a pipe at the bottom of `depth` frames
// of its own until the pipe closes.
#pragma once

#include <unistd.h>

namespace bench {

__attribute__((noinline)) inline long descendAndRead(int depth, int fd) {
    if (depth == 0) {
        char byte;
        return read(fd, &byte, 1);
    }
    const long result = descendAndRead(depth - 1, fd);
    asm volatile("" ::: "memory");  // keeps the call from becoming a loop or a tail call
    return result + 1;
}

}  // namespace bench
