// Host error numbers (errno) turned into the error codes of the disk operating system.
// Which code fits an I/O error depends on what failed: a read is a read fault, anything
// that writes (a write, a flush, a close, a create) a write fault.
#pragma once

int MapHostError(int hostError);   // opening, creating, closing, renaming, erasing, positioning
int MapReadError(int hostError);   // reading
int MapWriteError(int hostError);  // writing and flushing: a full disk is the short write 101
