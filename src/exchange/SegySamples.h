#pragma once
// The sample formats of SEG-Y traces (binary header bytes 3225-3226), rev 1 and rev 2:
//
//   1 IBM float, 4 bytes         2 integer, 4 bytes       3 integer, 2 bytes
//   5 IEEE float, 4 bytes        6 IEEE double, 8 bytes   7 integer, 3 bytes
//   8 integer, 1 byte            9 integer, 8 bytes       10 unsigned integer, 4 bytes
//   11 unsigned integer, 2 bytes 12 unsigned integer, 8 bytes
//   15 unsigned integer, 3 bytes 16 unsigned integer, 1 byte
//
// Integers are two's complement. Format 4 (fixed point with gain) is obsolete and not read.
// segyio converts IBM floats; the others are converted here, since segyio 1.8 knows only the
// rev 1 formats. Every sample becomes a float: integers beyond 2^24 round to nearest.

#include <cstddef>

// Bytes of one sample, 0 for a format that is not read.
int SegySampleBytes(int format);

// Converts n samples of format at raw, stored big-endian unless littleEndian, to floats at dst.
// raw may be changed (IBM floats are converted in place). dst may be raw itself when the
// samples are 4 bytes wide.
void DecodeSegySamples(int format, bool littleEndian, unsigned char* raw, std::size_t n,
                       float* dst);
