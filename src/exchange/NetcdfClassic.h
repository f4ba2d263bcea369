#pragma once
// Classic (CDF-1, CDF-2, CDF-5) headers are walked before the NetCDF library sees them: the
// library sizes its tables from the header's counts, so a hostile count of a few bytes would make
// it allocate gigabytes, and it reads a file that was cut short without an error, filling what is
// missing. The walk checks every count against the bytes left in the file and notes where each
// variable's values end, so that the file's length can be checked against them.

#include "platform/BinaryFile.h"

#include <cstdint>
#include <map>
#include <string>

// Where the values of a classic file's variables end (by name; a classic file has no groups), and
// the file's length.
struct ClassicExtent {
    std::map<std::string, std::int64_t> Ends;
    std::int64_t Length = 0;
};

// Walks a classic header before the library opens the file; other files pass unchecked (HDF5
// checks its own structure against the file's end). Empty when the library may open it.
std::string CheckClassic(platform::BinaryFile& file, ClassicExtent& classic, bool& isClassic);
