/*
 * Reads binned shoreline and border files in netCDF and turns them into polylines of longitude and
 * latitude. NcFile owns an open handle and reads one-dimensional integer variables. ReadBins
 * gathers a file's variables into BinnedFile and checks that their sizes agree, and AddBin decodes
 * one bin's segments. CoastlinesAndBorders reads the shoreline file and then the border file once,
 * under a mutex, and every later call hands out that shared result, or null with the stored error.
 */
#include "exchange/ShorelineFile.h"

#include <netcdf.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

class NcFile {
public:
    // The open status is kept so the destructor closes only a handle that actually opened.
    explicit NcFile(const std::string& path) { status = nc_open(path.c_str(), NC_NOWRITE, &id); }
    ~NcFile()
    {
        if (status == NC_NOERR)
            nc_close(id);
    }
    NcFile(const NcFile&) = delete;
    NcFile& operator=(const NcFile&) = delete;
    bool Ok() const { return status == NC_NOERR; }

    // The whole variable name as type T; false when it is missing or of another length.
    template <typename T> bool Read(const char* name, std::vector<T>& out, std::size_t expected = 0)
    {
        int var = 0, dims = 0;
        int dimIds[NC_MAX_VAR_DIMS];
        // Only one-dimensional variables are accepted; dimIds is sized for the most dimensions
        // nc_inq_vardimid can write.
        if (nc_inq_varid(id, name, &var) != NC_NOERR ||
            nc_inq_varndims(id, var, &dims) != NC_NOERR || dims != 1 ||
            nc_inq_vardimid(id, var, dimIds) != NC_NOERR)
            return false;
        std::size_t length = 0;
        // An expected length of 0 accepts any length; otherwise the length must match exactly,
        // which ReadBins uses to tie paired arrays together.
        if (nc_inq_dimlen(id, dimIds[0], &length) != NC_NOERR ||
            (expected != 0 && length != expected))
            return false;
        out.resize(length);
        if (length == 0)
            return true;
        // T is chosen by size: 2-byte types are read as short, and every other size as int.
        if constexpr (sizeof(T) == 2)
            return nc_get_var_short(id, var, reinterpret_cast<short*>(out.data())) == NC_NOERR;
        else
            return nc_get_var_int(id, var, reinterpret_cast<int*>(out.data())) == NC_NOERR;
    }
    bool Scalar(const char* name, int& value)
    {
        std::vector<std::int32_t> v;
        // A scalar here is a variable of exactly one element.
        if (!Read(name, v, 1))
            return false;
        value = v[0];
        return true;
    }

private:
    int id = -1;
    int status = NC_EBADID;
};

} // namespace

std::string ShorelinePath(bool borders)
{
    // A set, non-empty KALDER_SHORELINES replaces the folder, e.g. "/data" gives
    // "/data/binned_border_l.nc" for borders.
    const char* folder = std::getenv("KALDER_SHORELINES");
    const std::string dir = folder && *folder ? folder : "/usr/share/gmt-gshhg";
    return dir + (borders ? "/binned_border_l.nc" : "/binned_GSHHS_l.nc");
}

namespace {

// The variables of a binned file, as stored.
struct BinnedFile {
    int binMinutes = 0, binsAcross = 0, binsDown = 0, bins = 0;
    std::vector<std::int32_t> firstSegment, segmentInfo, firstPoint;
    std::vector<std::int16_t> segments, dx, dy;
};

// Reads every variable; false when one is missing or the sizes do not fit together.
bool ReadBins(NcFile& nc, BinnedFile& f)
{
    std::vector<std::int16_t> segmentPoints, segmentLevels;
    // The chain stops at the first failure; segments and dy must have the lengths of firstSegment
    // and dx.
    bool ok = nc.Scalar("Bin_size_in_minutes", f.binMinutes) &&
              nc.Scalar("N_bins_in_360_longitude_range", f.binsAcross) &&
              nc.Scalar("N_bins_in_180_degree_latitude_range", f.binsDown) &&
              nc.Scalar("N_bins_in_file", f.bins) &&
              nc.Read("Id_of_first_segment_in_a_bin", f.firstSegment) &&
              nc.Read("N_segments_in_a_bin", f.segments, f.firstSegment.size()) &&
              nc.Read("Relative_longitude_from_SW_corner_of_bin", f.dx) &&
              nc.Read("Relative_latitude_from_SW_corner_of_bin", f.dy, f.dx.size());
    // Shorelines pack a segment's point count and level into one word (count << 9, level in
    // bits 6-8); borders and rivers keep them in two variables.
    if (ok && !nc.Read("Embedded_npts_levels_exit_entry_for_a_segment", f.segmentInfo)) {
        ok = nc.Read("N_points_for_a_segment", segmentPoints) &&
             nc.Read("Hierarchial_level_of_a_segment", segmentLevels, segmentPoints.size());
        f.segmentInfo.resize(segmentPoints.size());
        // Repacks into the embedded layout, e.g. 300 points at level 2 give (300 << 9) | (2 << 6)
        // = 153728; the count goes through uint16 so it is never negative.
        for (std::size_t s = 0; ok && s < segmentPoints.size(); ++s)
            f.segmentInfo[s] = static_cast<std::int32_t>(
                (static_cast<std::uint32_t>(static_cast<std::uint16_t>(segmentPoints[s])) << 9) |
                ((static_cast<std::uint32_t>(segmentLevels[s]) & 7) << 6));
    }
    // One first point per segment, so segment ids index segmentInfo and firstPoint alike.
    ok = ok && nc.Read("Id_of_first_point_in_a_segment", f.firstPoint, f.segmentInfo.size());
    // There must be no more bins than firstSegment entries or cells in the grid.
    return ok && f.binMinutes > 0 && f.binsAcross > 0 && f.binsDown > 0 && f.bins >= 0 &&
           static_cast<std::size_t>(f.bins) <= f.firstSegment.size() &&
           static_cast<long long>(f.binsAcross) * f.binsDown >= f.bins;
}

// The lines of bin b up to maxLevel, in degrees.
void AddBin(const BinnedFile& f, int b, int maxLevel, GeoLines& lines)
{
    const double binDegrees = f.binMinutes / 60.0;
    // Bins run west to east from 0 degrees, rows from the north pole southward.
    const double west = (b % f.binsAcross) * binDegrees;
    // With 60-minute bins and 360 across, bin 361 is column 1 and row 1, giving west 1 and south
    // 88 degrees.
    const double south = 90.0 - (b / f.binsAcross + 1) * binDegrees;
    const long long s0 = f.firstSegment[static_cast<std::size_t>(b)];
    const long long count = static_cast<std::uint16_t>(f.segments[static_cast<std::size_t>(b)]);
    for (long long s = s0; s < s0 + count; ++s) {
        // The first segment id outside segmentInfo ends the bin.
        if (s < 0 || static_cast<std::size_t>(s) >= f.segmentInfo.size())
            break;
        const std::uint32_t info = static_cast<std::uint32_t>(f.segmentInfo[s]);
        const int level = static_cast<int>((info >> 6) & 7);
        const long long points = info >> 9;
        const long long p0 = f.firstPoint[s];
        // Skips segments whose level lies outside 1..maxLevel, that have fewer than two points, or
        // whose points run past dx.
        if (level < 1 || level > maxLevel || points < 2 || p0 < 0 ||
            static_cast<std::size_t>(p0 + points) > f.dx.size())
            continue;
        GeoPolyline line;
        line.lon.reserve(static_cast<std::size_t>(points));
        line.lat.reserve(static_cast<std::size_t>(points));
        for (long long k = p0; k < p0 + points; ++k) {
            // Offsets are unsigned fractions of the bin, so 65535 reaches the bin's east or north
            // edge.
            const double fx = static_cast<std::uint16_t>(f.dx[k]) / 65535.0;
            const double fy = static_cast<std::uint16_t>(f.dy[k]) / 65535.0;
            line.lon.push_back(static_cast<float>(west + fx * binDegrees));
            line.lat.push_back(static_cast<float>(south + fy * binDegrees));
        }
        lines.push_back(std::move(line));
    }
}

} // namespace

bool ReadBinnedShorelines(const std::string& path, int maxLevel, GeoLines& lines,
                          std::string& error)
{
    NcFile nc(path);
    if (!nc.Ok()) {
        error = "cannot open \"" + path + "\" (install the package gmt-gshhg-low)";
        return false;
    }
    BinnedFile f;
    if (!ReadBins(nc, f)) {
        error = "\"" + path + "\" is not a binned shoreline file";
        return false;
    }
    for (int b = 0; b < f.bins; ++b)
        AddBin(f, b, maxLevel, lines);
    return true;
}

const GeoLines* CoastlinesAndBorders(std::string& error)
{
    static std::mutex lock;
    static GeoLines lines;
    static bool read = false;
    static std::string readError;
    std::lock_guard<std::mutex> guard(lock);
    if (!read) {
        // Set before reading, so a failure is not retried and its error is returned on every call.
        read = true;
        GeoLines found;
        // Shorelines and borders go into one collection at level 1; lines is assigned only when
        // both files read, so a partial result is dropped.
        if (ReadBinnedShorelines(ShorelinePath(false), 1, found, readError) &&
            ReadBinnedShorelines(ShorelinePath(true), 1, found, readError))
            lines = std::move(found);
    }
    error = readError;
    return readError.empty() ? &lines : nullptr;
}
