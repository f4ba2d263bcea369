// Travel-time average velocity down to depth D (a time-averaged velocity in the sense of the
// "Vs30" site parameter, here with D = 8000 in the Z unit):
//
//   Vavg = sum_l h_l / sum_l (h_l / V_l)
//
// over the cells l from the top down to the first cell whose bottom lies strictly below D; that
// cell counts in full. The cells are those of the Z stretch areas, each as thick as the vertical
// section draws it: with the stretch on, StepX times the area's factor (a factor is a thickness
// over the horizontal cell size); with it off, StepZ.

#include "regional/AverageVelocity.h"

#include "numeric/Allocation.h"
#include "platform/BinaryFile.h"
#include "platform/TextFile.h"
#include "volume/Data3D.h"

#include <algorithm>

std::vector<float> AverageVelocityCells(const CData3D& volume)
{
    std::vector<float> cells;
    if (!volume.Stretch || volume.NZ < 1)
        return cells;
    const StretchInfo& stretch = *volume.Stretch;
    float sum = 0; // float32, as the running depth of the walk
    // NArea of 0 walks no cell (the map is then 0/0); more than the slots that exist is cut.
    const int areas = std::clamp(stretch.NArea, 0, StretchInfo::MaxAreas);
    for (int m = 0; m < areas; ++m) {
        // Rows as the section draws them: stretched, factor x StepX thick; else StepZ thick.
        const float h = stretch.StretchOn != 0 ? StretchedRowThickness(volume, stretch.Stretch[m])
                                               : volume.StepZ;
        for (int n = 0; n < stretch.Boundary[m]; ++n) {
            // The walk never reads planes beyond the volume: it stops at the last plane.
            if (static_cast<int>(cells.size()) >= volume.NZ)
                return cells;
            cells.push_back(h);
            sum += h;
            if (sum > AverageVelocityDepth)
                return cells;
        }
    }
    return cells;
}

namespace {

// The walk for every column of row y = j into out[0..NX-1]. The running depth is the same for
// every column, so it is passed in; the travel times are accumulated plane by plane over the
// row (x fastest), which adds the same float32 terms in the same order per column as a
// column-by-column walk. time is scratch of NX floats.
void AverageVelocityRow(const CData3D& volume, const std::vector<float>& cells, float sum, int j,
                        float* out, std::vector<float>& time)
{
    const int nx = volume.NX;
    std::fill(time.begin(), time.end(), 0.0f);
    for (std::size_t l = 0; l < cells.size(); ++l) {
        const float h = cells[l];
        const float* row = volume.Values[l][j];
        for (int k = 0; k < nx; ++k)
            time[k] += h / row[k];
    }
    for (int k = 0; k < nx; ++k)
        out[k] = sum / time[k]; // 0/0 = NaN for a column without cells
}

float CellSum(const std::vector<float>& cells)
{
    float sum = 0; // float32, in the walk's order
    for (float h : cells)
        sum += h;
    return sum;
}

} // namespace

std::vector<float> ComputeAverageVelocity(const CData3D& volume)
{
    if (!volume.HasReadableData())
        return {};
    const int nx = volume.NX, ny = volume.NY;
    const std::vector<float> cells = AverageVelocityCells(volume);
    const float sum = CellSum(cells);
    std::vector<float> result(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny));
    std::vector<float> time(static_cast<std::size_t>(nx));
    for (int j = 0; j < ny; ++j)
        AverageVelocityRow(volume, cells, sum, j, result.data() + static_cast<std::size_t>(j) * nx,
                           time);
    return result;
}

namespace {

// The averages of every row into avs (rows 0..NY-1); false when progress asked to stop.
bool FillAverageMap(const CData3D& volume, float** avs, platform::Progress& progress)
{
    const std::vector<float> cells = AverageVelocityCells(volume);
    const float sum = CellSum(cells);
    std::vector<float> time(static_cast<std::size_t>(volume.NX));
    for (int j = 0; j < volume.NY; ++j) {
        if (progress.CancelRequested())
            return false;
        AverageVelocityRow(volume, cells, sum, j, avs[j], time);
    }
    return true;
}

// Writes the map file whole or not at all; error says why it was not written.
bool WriteAverageMap(const std::string& path, const CData3D& volume, float** avs,
                     std::string& error)
{
    auto file = platform::AtomicFile::Create(path, &error);
    if (!file)
        return false;
    const int nx = volume.NX, ny = volume.NY;
    bool ok = file->WriteInt32(nx) && file->WriteInt32(ny) && file->WriteInt32(1) &&
              file->WriteFloat(volume.StepX) && file->WriteFloat(volume.StepY) &&
              file->WriteFloat(volume.StepZ);
    for (int j = 0; ok && j < ny; ++j)
        ok = file->Write(avs[j], static_cast<std::size_t>(nx) * sizeof(float));
    // Commit refuses a file with a failed write and says why.
    return file->Commit(&error) && ok;
}

} // namespace

Outcome RunCalculatingAVS(const CData3D& volume, const AverageVelocityOptions& options,
                          platform::Progress& progress)
{
    const std::string path = platform::JoinPath(options.Folder, "avs.dat");
    if (!volume.HasReadableData())
        return Outcome::Fail("Calculating AVS needs a volume with data.");
    const int nx = volume.NX, ny = volume.NY;
    progress.Plan(1);
    progress.Stage("Calculating AVS");
    // The map is held in a matrix rows 0..NY, columns 0..NX, as the program's numerical code
    // holds its planes.
    float** avs = AllocMatrix(0, ny, 0, nx);
    if (!avs)
        return Outcome::Fail(
            platform::Format("Not enough memory for the %d x %d average velocity map.", nx, ny));
    if (!FillAverageMap(volume, avs, progress)) {
        FreeMatrix(avs, 0, ny, 0, nx);
        return Outcome::Stopped();
    }
    std::string error;
    const bool ok = WriteAverageMap(path, volume, avs, error);
    FreeMatrix(avs, 0, ny, 0, nx);
    if (!ok)
        return Outcome::Fail(platform::Format("Cannot write \"%s\": %s.", path.c_str(),
                                              error.empty() ? "write failed" : error.c_str()));
    Outcome done;
    done.Bytes = 24 + static_cast<std::int64_t>(nx) * ny * 4;
    return done;
}
