#pragma once
// Matrices and tensors with inclusive index ranges that need not start at 0, each in one
// contiguous block: m[r][c] for r in nrl..nrh, c in ncl..nch; t[i][j][k] for i in nrl..nrh,
// j in ncl..nch, k in ndl..ndh, with k fastest, then j, then i.
//
// Every pointer array and data block carries one spare leading entry, and lower bounds above
// that are met with leading slack rather than by pointing before the block, so no pointer is
// ever formed outside its allocation. The free routines find the blocks from the lower bounds.

#include <string>

// Ends the process with exit status 10 after writing text to standard error; used when memory
// for a tensor or integer matrix is exhausted.
[[noreturn]] void AllocFailure(const std::string& text);

// float32 matrix, zero-filled; returns nullptr when memory is exhausted or the ranges are empty.
float** AllocMatrix(int nrl, int nrh, int ncl, int nch);
void FreeMatrix(float** m, int nrl, int nrh, int ncl, int nch);

// int32 matrix, zero-filled; exhausted memory ends the process through AllocFailure.
int** AllocIntMatrix(int nrl, int nrh, int ncl, int nch);
void FreeIntMatrix(int** m, int nrl, int nrh, int ncl, int nch);

// float32 tensor, not initialised; exhausted memory ends the process through AllocFailure.
float*** f3tensor(int nrl, int nrh, int ncl, int nch, int ndl, int ndh);
void FreeTensor3(float*** t, int nrl, int nrh, int ncl, int nch, int ndl, int ndh);

// A zero-filled float tensor [0..nz][0..ny][0..nx] owned by the object (the scratch imaginary
// parts of a transform), freed with it.
class ScratchTensor {
public:
    ScratchTensor(int nx, int ny, int nz);
    ~ScratchTensor();
    ScratchTensor(const ScratchTensor&) = delete;
    ScratchTensor& operator=(const ScratchTensor&) = delete;
    float*** Get() const { return t; }

private:
    int nx, ny, nz;
    float*** t;
};

// Blocks of LargeBlockBytes and more: they ask for transparent huge pages (where the system
// grants them on request), and their pages are made present by the kernel on two threads before
// the block is returned; the first touch of 512 MiB takes about a third of the time of 4 KiB pages
// faulted in one at a time. (In a virtual machine that hands free memory back to its host, the
// first touch of memory the host has taken back stays slow whatever the page size.) AllocLarge
// returns nullptr when memory is exhausted; FreeLarge takes any block AllocLarge or malloc
// returned (and nullptr).
inline constexpr unsigned long long LargeBlockBytes = 64ull << 20;
void* AllocLarge(unsigned long long bytes);
void FreeLarge(void* block);

// While one lives, the large blocks this thread allocates are returned without their pages made
// present: for a caller about to fill the whole block by reading a file into it on two threads.
// Each huge page is then cleared by the kernel just before the file's bytes are copied into it,
// while it is in the cache, instead of the whole block being cleared first and read back from
// memory for the copy.
class PagesOnFirstWrite {
public:
    PagesOnFirstWrite();
    ~PagesOnFirstWrite();
    PagesOnFirstWrite(const PagesOnFirstWrite&) = delete;
    PagesOnFirstWrite& operator=(const PagesOnFirstWrite&) = delete;

private:
    bool before;
};

// Bytes f3tensor would request for its data block, or 0 when the ranges are empty or the size
// does not fit in 64 bits; readers use it to refuse a file before allocating.
unsigned long long TensorDataBytes(int nrl, int nrh, int ncl, int nch, int ndl, int ndh);
