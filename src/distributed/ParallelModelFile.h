#pragma once
// A file written by all ranks with MPI-IO that replaces its target only when complete.
//
// Rank 0 decides where the target is (platform/OutputTarget.h: a link is followed to the file it
// names; a stream or a device is refused, since the ranks write at offsets) and creates the
// temporary file beside it (platform/TemporaryFile.h: ".<name>.kalder-XXXXXX", made exclusively
// by mkstemp, so jobs on other nodes or in other containers never share one, and locked while
// the run lives, so a later run removes it only once this one is gone). Its name is broadcast;
// every rank registers it for removal on SIGINT, SIGTERM and SIGHUP.
//
// Commit closes the file collectively, then every rank checks the file's length on disk against
// the length expected and flushes it with fsync (MPI_File_sync is not used: a sync that fails on
// one rank can leave the others waiting in its internal barrier), and rank 0 renames it. After
// each step the ranks agree on the outcome with one MPI_Allreduce, so a failure on any rank
// (including a write an aggregator of the collective I/O lost without a word) ends the commit on
// all of them, and no rank ever skips a collective call the others make.

#include "platform/TemporaryFile.h"

#include <mpi.h>

#include <cstdint>
#include <memory>
#include <string>

class CParallelModelFile {
public:
    explicit CParallelModelFile(MPI_Comm comm);
    ~CParallelModelFile(); // a file still open here is closed and discarded by each rank alone
    CParallelModelFile(const CParallelModelFile&) = delete;
    CParallelModelFile& operator=(const CParallelModelFile&) = delete;

    // Creates the temporary file for target.
    bool Open(const std::string& target);
    // True (on every rank) when Open failed because target cannot take a model at all: a stream,
    // a device, a folder. The program treats that as a bad option.
    bool Unusable() const { return unusable; }
    // Rank 0 writes count bytes at offset; the other ranks pass nothing.
    bool WriteRoot(std::int64_t offset, const void* bytes, int count);
    // Each rank writes count floats at its own byte offset, in collective calls of at most
    // 2^26 floats so that no count overflows MPI's int.
    bool WriteAll(std::int64_t offset, const float* values, std::int64_t count);
    // Closes, checks that the file holds length bytes, flushes it to disk and renames it over
    // the target.
    bool Commit(std::int64_t length);
    // Closes (when open) and removes the temporary file.
    void Discard();

    // The first failure, for rank 0 to print (on other ranks it may be empty).
    const std::string& Error() const { return error; }
    const std::string& Target() const { return target; }

private:
    // True on every rank when ok is true on every rank; otherwise rank 0 learns the text of the
    // lowest failing rank.
    bool Agree(bool ok, const std::string& what);
    // Rank 0: where the model goes and its temporary file; the name, or empty with error set.
    std::string CreateTemporary();
    // The file on disk holds length bytes and is flushed; empty, or what is wrong.
    std::string CheckOnDisk(std::int64_t length) const;
    void ForgetTemporary();
    MPI_Comm comm;
    int rank = 0;
    MPI_File file = MPI_FILE_NULL;
    std::string target, temporary, error;
    bool unusable = false;
    std::unique_ptr<platform::TemporaryBeside> temp; // rank 0: the file, its lock and its removal
    int cleanupSlot = -1;                            // other ranks: removal on a signal
};

// The text of an MPI error code.
std::string MpiErrorText(int code);
