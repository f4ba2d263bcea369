/*
 * Writes one file from every MPI rank so that it replaces its target only once complete. Open has
 * rank 0 create the temporary file beside the target, broadcasts its name and opens it on all
 * ranks. Then WriteRoot writes rank 0's bytes and WriteAll writes every rank's floats, and Commit
 * closes, checks, flushes and renames the file. Each step ends in Agree, so every rank learns of a
 * failure on any rank, and the failure path runs Discard. Rank 0 keeps the removal through temp
 * and the other ranks through cleanupSlot, and ForgetTemporary drops both.
 */
#include "distributed/ParallelModelFile.h"

#include "platform/OutputTarget.h"
#include "platform/SignalCleanup.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
// At 4 bytes a float this is 2^28 bytes a call, and the count of 2^26 stays far below INT_MAX,
// which MPI's int counts need.
constexpr std::int64_t kChunkFloats = std::int64_t{1} << 26; // 256 MiB per call
}

std::string MpiErrorText(int code)
{
    char text[MPI_MAX_ERROR_STRING];
    int length = 0;
    // Falls back to the bare number when MPI cannot name the code.
    if (MPI_Error_string(code, text, &length) != MPI_SUCCESS)
        return "MPI error " + std::to_string(code);
    return std::string(text, static_cast<std::size_t>(length));
}

CParallelModelFile::CParallelModelFile(MPI_Comm comm) : comm(comm)
{
    // The rank is read once here; every later step branches on it.
    MPI_Comm_rank(comm, &rank);
}

CParallelModelFile::~CParallelModelFile()
{
    if (file != MPI_FILE_NULL) // not collective any more: each rank lets go of its handle
        MPI_File_close(&file);
    ForgetTemporary(); // rank 0 removes the file
}

void CParallelModelFile::ForgetTemporary()
{
    temp.reset();
    platform::UnregisterCleanup(cleanupSlot);
    cleanupSlot = -1;
}

// Each rank offers INT_MAX when ok and its own rank when not, so MPI_MIN yields the lowest failing
// rank. For example, with ranks 2 and 3 failing, first is 2: rank 2 sends its text, and rank 0
// probes for the length, receives it and stores "rank 2: …". Ranks other than 0 and first return
// false and keep their own error.
bool CParallelModelFile::Agree(bool ok, const std::string& what)
{
    int size = 1;
    MPI_Comm_size(comm, &size);
    int mine = ok ? INT_MAX : rank, first = INT_MAX;
    MPI_Allreduce(&mine, &first, 1, MPI_INT, MPI_MIN, comm);
    if (first == INT_MAX)
        return true;
    if (first != 0) { // the failing rank tells rank 0 why
        if (rank == first) {
            const std::string text = error.empty() ? what : error;
            MPI_Send(text.data(), static_cast<int>(text.size()), MPI_CHAR, 0, 0, comm);
        } else if (rank == 0) {
            MPI_Status status;
            MPI_Probe(first, 0, comm, &status);
            int length = 0;
            MPI_Get_count(&status, MPI_CHAR, &length);
            std::vector<char> text(static_cast<std::size_t>(std::max(length, 0)));
            MPI_Recv(text.data(), length, MPI_CHAR, first, 0, comm, MPI_STATUS_IGNORE);
            error = "rank " + std::to_string(first) + ": " + std::string(text.begin(), text.end());
        }
    } else if (error.empty()) {
        error = what;
    }
    return false;
}

std::string CParallelModelFile::CreateTemporary()
{
    const platform::OutputTarget out = platform::ResolveOutput(target);
    if (out.Way != platform::OutputWay::Replace) {
        unusable = true;
        error = "cannot write the model into \"" + target + "\": " +
                (out.IsStream() ? std::string("the ranks write at offsets, which needs a regular "
                                              "file, not a stream or a device")
                                : out.Error);
        return {};
    }
    std::string why;
    temp = platform::TemporaryBeside::Create(out.Path, &why);
    if (!temp) {
        error = "cannot create a file beside \"" + target + "\": " + why;
        return {};
    }
    temp->CloseDescriptor(); // the ranks write through MPI-IO; the lock stays held
    return temp->Path();
}

bool CParallelModelFile::Open(const std::string& path)
{
    target = path;
    // One name for all ranks, made by rank 0 alone: its random suffix is unique on a shared disk
    // whatever the process ids of ranks in other containers or on other nodes.
    std::string name = rank == 0 ? CreateTemporary() : std::string();
    // The length and the unusable flag go in one broadcast, so that the other ranks can size the
    // name before the second broadcast.
    int sizes[2] = {static_cast<int>(name.size()), unusable ? 1 : 0};
    MPI_Bcast(sizes, 2, MPI_INT, 0, comm);
    name.resize(static_cast<std::size_t>(sizes[0]));
    MPI_Bcast(name.data(), sizes[0], MPI_CHAR, 0, comm);
    unusable = sizes[1] != 0;
    if (!Agree(!name.empty(), "cannot create the file")) {
        ForgetTemporary();
        return false;
    }
    temporary = name;
    // Rank 0's removal on a signal is held by temp; the other ranks register the name themselves.
    if (rank != 0)
        cleanupSlot = platform::RegisterCleanup(temporary);
    // The file already exists (rank 0 created it), so it is opened without MPI_MODE_CREATE,
    // collectively on comm.
    const int code = MPI_File_open(comm, temporary.c_str(), MPI_MODE_WRONLY, MPI_INFO_NULL, &file);
    if (code != MPI_SUCCESS) {
        error = "cannot open \"" + temporary + "\": " + MpiErrorText(code);
        file = MPI_FILE_NULL;
    }
    if (!Agree(code == MPI_SUCCESS, "cannot open the file")) {
        Discard();
        return false;
    }
    return true;
}

bool CParallelModelFile::WriteRoot(std::int64_t offset, const void* bytes, int count)
{
    bool ok = true;
    if (rank == 0) {
        MPI_Status status;
        const int code = MPI_File_write_at(file, offset, bytes, count, MPI_BYTE, &status);
        int written = 0;
        MPI_Get_count(&status, MPI_BYTE, &written);
        if (code != MPI_SUCCESS || written != count) {
            ok = false;
            error = "cannot write \"" + temporary + "\": " +
                    (code != MPI_SUCCESS ? MpiErrorText(code) : "a short write (disk full?)");
        }
    }
    return Agree(ok, "a write failed");
}

bool CParallelModelFile::WriteAll(std::int64_t offset, const float* values, std::int64_t count)
{
    // every rank makes as many collective calls as the rank with the most data
    std::int64_t calls = (count + kChunkFloats - 1) / kChunkFloats, most = 0;
    MPI_Allreduce(&calls, &most, 1, MPI_INT64_T, MPI_MAX, comm);
    bool ok = true;
    for (std::int64_t call = 0; call < most; ++call) {
        const std::int64_t done = std::min(call * kChunkFloats, count);
        const int n = static_cast<int>(std::min(kChunkFloats, count - done));
        MPI_Status status;
        // after a failure this rank still takes part, with nothing to write
        const int code = MPI_File_write_at_all(file, offset + 4 * done, values + done, ok ? n : 0,
                                               MPI_FLOAT, &status);
        int written = 0;
        MPI_Get_count(&status, MPI_FLOAT, &written);
        if (ok && (code != MPI_SUCCESS || written != n)) {
            ok = false;
            error = "cannot write \"" + temporary + "\": " +
                    (code != MPI_SUCCESS ? MpiErrorText(code) : "a short write (disk full?)");
        }
    }
    return Agree(ok, "a write failed");
}

std::string CParallelModelFile::CheckOnDisk(std::int64_t length) const
{
    // Each rank opens the path on its own, so the size check and the fsync run on every node and
    // not only on rank 0.
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    std::string problem;
    if (fd < 0 || ::fstat(fd, &st) != 0)
        problem = std::strerror(errno);
    else if (st.st_size != length)
        problem = "it holds " + std::to_string(st.st_size) + " of " + std::to_string(length) +
                  " bytes (disk full?)";
    // This node's share of the writes reaches the disk; any descriptor flushes the file.
    else if (::fsync(fd) != 0)
        problem = std::strerror(errno);
    if (fd >= 0)
        ::close(fd);
    return problem.empty() ? problem : "cannot write \"" + temporary + "\": " + problem;
}

bool CParallelModelFile::Commit(std::int64_t length)
{
    // The close is collective, so every rank must reach it before any rank checks the file on
    // disk.
    int code = MPI_File_close(&file);
    file = MPI_FILE_NULL;
    if (code != MPI_SUCCESS)
        error = "cannot close \"" + temporary + "\": " + MpiErrorText(code);
    if (!Agree(code == MPI_SUCCESS, "the close failed")) {
        Discard();
        return false;
    }
    const std::string problem = CheckOnDisk(length);
    if (!problem.empty())
        error = problem;
    if (!Agree(problem.empty(), "the file on disk is incomplete")) {
        Discard();
        return false;
    }
    std::string why;
    // The short circuit means only rank 0 renames; the others count as renamed.
    const bool renamed = rank != 0 || temp->Commit(&why);
    if (!renamed)
        error = "cannot rename \"" + temporary + "\" to \"" + target + "\": " + why;
    if (!Agree(renamed, "the rename failed")) {
        Discard();
        return false;
    }
    ForgetTemporary();
    return true;
}

void CParallelModelFile::Discard()
{
    if (file != MPI_FILE_NULL) {
        MPI_File_close(&file);
        file = MPI_FILE_NULL;
    }
    ForgetTemporary();
    // The barrier keeps any rank from leaving before every rank has closed its handle and dropped
    // its removal.
    MPI_Barrier(comm);
}
