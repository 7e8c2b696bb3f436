// The run-length codec of the library's picture streams.
//
// A stream is a sequence of groups, each led by a control byte c: 0 is an empty group,
// 1..128 are c literal bytes, 129..255 repeat the following byte c - 128 times. The
// encoder's choices (where runs begin, where groups are cut, the empty groups) are part of
// the file format: the same input always gives the same stream.
#pragma once

#include <cstdint>

// Longest literal group and longest run the encoder writes.
constexpr uint32_t PackGroupLimit = 127;

// Room the encoder needs for n input bytes: n + ceil(n / 127); no input gives more.
constexpr uint32_t PackedCapacity(uint32_t n) { return n + (n + PackGroupLimit - 1) / PackGroupLimit; }

// Packs n raw bytes (1 to 65535) into `destination`, which holds at least PackedCapacity(n)
// bytes; returns the stream length. An empty input gives an empty stream.
uint32_t PackRuns(const uint8_t* source, uint32_t n, uint8_t* destination);

// Unpacks the m-byte stream into `destination` of `capacity` bytes; returns the number of
// bytes written. A damaged stream (a group cut short, more output than the room) stops at
// the end of the stream or of the destination, whichever comes first.
uint32_t UnpackRuns(const uint8_t* stream, uint32_t m, uint8_t* destination, uint32_t capacity);
