#pragma once
// NetCDF files written in a child process. Once a write or the closing flush of a NetCDF-4 file
// has failed (a full disk, a file-size limit), HDF5 cannot let go of the file: nc_close fails and
// leaves it half closed, and nc_abort, or HDF5's own cleanup at exit, then crashes on it. The
// child shares the caller's pages (fork copies none of them) and ends with _exit, so whatever
// happened to the library's state stays there.

#include <cstdint>
#include <functional>
#include <string>

// Runs write in a child process: it creates, fills and closes one file, counts the value bytes
// it wrote and returns the error text, empty when the file was written (it may leave a failed
// file open). Returns that text, or why the child gave no answer; bytes receives the count.
// Where no child can be started, write runs here.
std::string WriteNetcdfApart(const std::function<std::string(std::int64_t& bytes)>& write,
                             std::int64_t& bytes);
