#include "volume/SnapshotSeries.h"

#include "platform/BinaryFile.h"
#include "platform/OptionFlags.h"
#include "platform/TextFile.h"
#include "volume/Data3D.h"
#include "volume/ReaderKit.h"
#include "volume/StretchInfo.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

using platform::Format;

namespace {

// A distance in metres as a grid position, rounded half up and kept inside int.
int GridPosition(double distance, float spacing)
{
    double p = distance / static_cast<double>(spacing) + 0.5;
    if (!(p > INT_MIN))
        return p != p ? 0 : INT_MIN;
    return p < INT_MAX ? static_cast<int>(p) : INT_MAX;
}

// Writes the 2D FD model. values[c] holds component c (P-velocity, S-velocity, density, Qp, Qs)
// per layer: values[c][z * nx + y]; layer[r] maps depth row r to its layer. Returns false when
// the file cannot be created or a write failed.
bool WriteFD2DModel(const std::string& path, int nx, float spacing, int p1, int p2,
                    const std::vector<int>& layer, const std::vector<float> (&values)[5],
                    std::string& error)
{
    platform::AtomicTextFile out; // an interrupted export leaves the previous model whole
    if (!out.Create(path, &error))
        return false;
    const int nz = static_cast<int>(layer.size());
    const int points = nx / 10;
    out.Printf(" %d %d %f \n", nx, nz, static_cast<double>(spacing));
    out.Printf(" %d %d %d \n", p1, p2, points);
    for (int i = 0; i < points; ++i)
        out.Printf(" %d %d \n", 10 * i, 0);
    out.Printf(" %d %d %d \n", 0, 1, 2);
    out.Printf(" %d %d %f \n", 0, 0, 0.0);

    // Blocks in file order: P-velocity, S-velocity, density, the integer block (all 0), Qp, Qs.
    const int blocks[6] = {0, 1, 2, -1, 3, 4};
    for (int c : blocks) {
        for (int r = 0; r < nz; ++r) {
            const float* row =
                c >= 0 ? values[c].data() + static_cast<std::size_t>(layer[r]) * nx : nullptr;
            for (int j = 0; j < nx; ++j) {
                if (row)
                    out.Printf(" %f ", static_cast<double>(row[j]));
                else
                    out.Printf(" %d ", 0);
            }
            out.Printf(" \n");
        }
    }
    return out.Commit(&error);
}

} // namespace

int ReadFDModelHeader(const std::string& path, FDModelHeader& header)
{
    auto file = OpenOrReport(path);
    if (!file)
        return -1;
    FDModelHeader h;
    bool ok = ReadFDModelHeader(*file, h);
    file->Close();
    if (!ok)
        return -1;
    header = h;
    return h.NX;
}

SeriesSelection CollectSeries(const std::vector<std::string>& paths, Outcome& said)
{
    SeriesSelection sel;
    bool fullReported = false;
    for (const std::string& path : paths) {
        ++sel.SelectedCount;
        SeriesName name = SplitSeriesName(path);
        if (!name.HasNumber()) {
            said.Note(Format("\"%s\" carries no usable file number and is left out of the series.",
                             name.FileName.c_str()));
            continue;
        }
        said.Note(Format("%s %s %d", name.FileName.c_str(), name.NumberText.c_str(), name.Number));
        if (sel.Numbers.Contains(name.Number))
            continue;
        if (sel.Numbers.IsFull()) {
            if (!fullReported)
                said.Note(Format("A series holds at most %d files; \"%s\" and the further new "
                                 "numbers are left out.",
                                 SeriesNumberList::MaxNumbers, name.FileName.c_str()));
            fullReported = true;
            continue;
        }
        int at = sel.Numbers.Insert(name.Number);
        sel.Paths.insert(sel.Paths.begin() + at, path);
    }
    said.Note(Format("Number of files = %d", sel.SelectedCount));
    return sel;
}

std::vector<int> SliceRowLayers(const std::vector<float>& bottoms, int rows, float spacing)
{
    std::vector<int> layer(static_cast<std::size_t>(std::max(rows, 0)), 0);
    const int nz = static_cast<int>(bottoms.size());
    if (nz == 0)
        return layer;
    // reach[k]: the deepest bottom among layers 0..k (NaN skipped). The first layer whose bottom
    // reaches a depth is the first k whose reach does, and reach never decreases, so one pass
    // down the rows finds every layer even in a column whose bottoms do not ascend.
    std::vector<float> reach(static_cast<std::size_t>(nz));
    float deepest = -INFINITY;
    for (int k = 0; k < nz; ++k) {
        if (bottoms[static_cast<std::size_t>(k)] > deepest)
            deepest = bottoms[static_cast<std::size_t>(k)];
        reach[static_cast<std::size_t>(k)] = deepest;
    }
    int k = 0;
    for (int r = 0; r < rows; ++r) {
        // depth of the row centre in metres (double: an int plus a half times the float spacing)
        double depth = (r + 0.5) * static_cast<double>(spacing);
        while (k < nz && !(reach[static_cast<std::size_t>(k)] >= depth))
            ++k;
        layer[static_cast<std::size_t>(r)] =
            std::min(k, nz - 1); // below the last bottom: the last layer goes on
    }
    return layer;
}

namespace {

// Layer bottoms in metres: running sums of the thicknesses (float, as stored), or multiples of
// StepZ when the file has none.
std::vector<float> LayerBottoms(const FDModelHeader& h, const StretchInfo& stretch,
                                bool haveThickness)
{
    std::vector<float> bottoms(static_cast<std::size_t>(h.NZ));
    float sum = 0;
    for (int i = 0; i < h.NZ; ++i) {
        if (haveThickness) {
            sum += stretch.LayerThickness[static_cast<std::size_t>(i)];
            bottoms[static_cast<std::size_t>(i)] = sum;
        } else {
            bottoms[static_cast<std::size_t>(i)] = static_cast<float>(i + 1) * h.StepZ;
        }
    }
    return bottoms;
}

// Empty when the five components of NZ * NY * NX floats follow the file's position; otherwise
// "<action> "<path>": the file is shorter ...", before anything is allocated.
std::string FiveComponentsRefusal(platform::BinaryFile& file, const FDModelHeader& h,
                                  const char* action)
{
    const std::int64_t bytesNeeded = h.ComponentsBytes();
    const std::int64_t length = file.Length(), here = file.Tell();
    if (bytesNeeded < 0 || (length >= 0 && bytesNeeded > length - here)) {
        return Format("%s \"%s\": the file is shorter than the five components of NX = %d, "
                      "NY = %d, NZ = %d cells.",
                      action, file.Path().c_str(), h.NX, h.NY, h.NZ);
    }
    return {};
}

// values[c][z * NY + y]: the value at X = column of every row of the five components, read in
// chunks of one row at a time. Returns the bytes read, or -1 when the file ends early.
std::int64_t ReadColumnOfComponents(platform::BinaryFile& file, const FDModelHeader& h, int column,
                                    std::vector<float> (&values)[5])
{
    std::vector<float> chunk(static_cast<std::size_t>(std::min<std::int64_t>(h.NX, BlockFloats)));
    std::int64_t bytes = 0;
    for (int c = 0; c < 5; ++c) {
        values[c].resize(static_cast<std::size_t>(h.NZ) * static_cast<std::size_t>(h.NY));
        for (std::size_t row = 0; row < values[c].size(); ++row) {
            // The chunk holding the column gives the value.
            for (std::int64_t x0 = 0; x0 < h.NX; x0 += BlockFloats) {
                std::size_t n = static_cast<std::size_t>(std::min(BlockFloats, h.NX - x0));
                std::size_t got = file.Read(chunk.data(), n * 4);
                bytes += static_cast<std::int64_t>(got);
                if (got < n * 4)
                    return -1;
                if (column >= x0 && column < x0 + static_cast<std::int64_t>(n))
                    values[c][row] = chunk[static_cast<std::size_t>(column - x0)];
            }
        }
    }
    return bytes;
}

} // namespace

namespace {

// Why the section at column of the model with header h cannot be cut as a 2D model of depth
// extent, or "" when it can; rows is set to the rows it would have.
std::string SliceRefusal(const std::string& path, const FDModelHeader& h, int column,
                         double depthExtent, int& rows)
{
    if (h.NX < 1 || h.NY < 1 || h.NZ < 1 || column < 0 || column >= h.NX)
        return Format("\"%s\" (NX = %d, NY = %d, NZ = %d) has no column %d to extract.",
                      path.c_str(), h.NX, h.NY, h.NZ, column);
    if (!(h.StepX > 0) || !std::isfinite(h.StepX))
        return Format("\"%s\": the cell size StepX = %f cannot be used as the 2D grid spacing.",
                      path.c_str(), static_cast<double>(h.StepX));
    const double rowsExact = depthExtent / static_cast<double>(h.StepX) + 0.5;
    rows = rowsExact >= 0 && rowsExact < INT_MAX ? static_cast<int>(rowsExact) : -1;
    if (h.NY > MaxSlice2DCells || rows < 1 || rows > MaxSlice2DCells)
        return Format("\"%s\": the 2D model would be %d cells wide and %s rows deep; at most "
                      "%d x %d cells are possible.",
                      path.c_str(), h.NY, rows < 0 ? "too many" : std::to_string(rows).c_str(),
                      MaxSlice2DCells, MaxSlice2DCells);
    return {};
}

// The section's values and the layer of every row, read from the file after its header.
struct SliceColumn {
    std::vector<int> Layer;
    std::vector<float> Values[5];
    std::int64_t Bytes = 0;
};

// A failure after what was said so far.
Outcome Failing(Outcome said, std::string reason)
{
    Outcome failed = Outcome::Fail(std::move(reason));
    failed.Notes = std::move(said.Notes);
    return failed;
}

// Reads the thickness block and the column; "" or why it failed.
std::string ReadSliceColumn(platform::BinaryFile& file, const FDModelHeader& h, int column,
                            int rows, SliceColumn& slice)
{
    // The thickness block goes to a record of its own: the volume on screen has nothing to do
    // with the series.
    StretchInfo stretch;
    const bool haveThickness = stretch.ReadLayerThickness(file, h.NZ, h.StepX) == 1 &&
                               static_cast<int>(stretch.LayerThickness.size()) == h.NZ;
    if (std::string refusal = FiveComponentsRefusal(file, h, "Cannot extract from");
        !refusal.empty())
        return refusal;
    slice.Layer = SliceRowLayers(LayerBottoms(h, stretch, haveThickness), rows, h.StepX);
    slice.Bytes = ReadColumnOfComponents(file, h, column, slice.Values);
    if (slice.Bytes < 0)
        return Format("Cannot extract from \"%s\": the file ends early.", file.Path().c_str());
    return {};
}

} // namespace

Outcome ExtractSlice2D(const std::string& path, int column, double p1Distance, double p2Distance,
                       double depthExtent, const std::string& outputPath)
{
    auto file = OpenOrReport(path);
    if (!file)
        return Outcome::Fail({}); // the reader kit has told why
    FDModelHeader h;
    if (!ReadFDModelHeader(*file, h))
        return Outcome::Fail({});
    int rows = 0;
    if (std::string refusal = SliceRefusal(path, h, column, depthExtent, rows); !refusal.empty())
        return Outcome::Fail(refusal);
    SliceColumn slice;
    if (std::string failure = ReadSliceColumn(*file, h, column, rows, slice); !failure.empty())
        return Outcome::Fail(failure);
    file->Close();

    const float spacing = h.StepX;
    const int p1 = GridPosition(p1Distance, spacing);
    const int p2 = GridPosition(p2Distance, spacing);
    std::string error;
    if (!WriteFD2DModel(outputPath, h.NY, spacing, p1, p2, slice.Layer, slice.Values, error))
        return Outcome::Fail(Format("Cannot write \"%s\": %s.", outputPath.c_str(), error.c_str()));
    Outcome done;
    done.Bytes = slice.Bytes;
    return done;
}

Outcome CheckSeriesMember(const std::string& path)
{
    std::string error;
    auto file = platform::OpenBinaryRead(path, &error);
    if (!file)
        return Outcome::Fail(Format("Cannot open \"%s\": %s.", path.c_str(), error.c_str()));
    FDModelHeader h;
    if (!ReadFDModelHeader(*file, h))
        return Outcome::Fail(
            Format("Cannot use \"%s\": it ends inside its FD model header or its extents are "
                   "not valid.",
                   path.c_str()));
    StretchInfo stretch; // only read past: a short thickness block leaves the file at its end
    stretch.ReadLayerThickness(*file, h.NZ, h.StepX > 0 ? h.StepX : 1.0f);
    if (std::string refusal = FiveComponentsRefusal(*file, h, "Cannot use"); !refusal.empty())
        return Outcome::Fail(refusal);
    return {};
}

void AppendSeriesOptions::Flags(platform::OptionFlags& flags)
{
    flags.Texts("FILES", Files, "The series' FD 3D model files (numbered names)").Required();
    flags.Int("--component", Component,
              "Component: 0 P-velocity, 1 S-velocity, 2 density, 3 Qp, 4 Qs");
}

Outcome RunAppendSeries(CData3D& volume, const AppendSeriesOptions& options,
                        platform::Progress& progress)
{
    Outcome said;
    const SeriesSelection sel = CollectSeries(options.Files, said);
    Outcome loaded = LoadSeries(volume, sel, options, progress);
    loaded.Notes.insert(loaded.Notes.begin(), said.Notes.begin(), said.Notes.end());
    return loaded;
}

Outcome LoadSeries(CData3D& volume, const SeriesSelection& sel, const AppendSeriesOptions& options,
                   platform::Progress& progress)
{
    Outcome outcome;
    const int count = sel.Numbers.Count();
    progress.Plan(count);
    std::int64_t bytes = 0;
    for (int k = 0; k < count; ++k) {
        const std::string& path = sel.Paths[static_cast<std::size_t>(k)];
        progress.Stage("Reading " + path);
        // The first strip goes where the user said; every later one after the columns so far.
        const int xOffset = volume.NX >= 1 && (k > 0 || options.Append == 1) ? volume.NX : 0;
        const std::int64_t read = volume.ReadFDModel(path, options.Component, xOffset, count);
        if (read <= 0) {
            // Appending the later strips after a missing one would put them at its columns.
            if (k > 0)
                outcome.Note(Format("Loading the series stopped at \"%s\": %d of %d files were "
                                    "loaded.",
                                    path.c_str(), k, count));
            if (k > 0 && options.WholeSeries) {
                std::string stop = outcome.Notes.back();
                outcome = Failing(std::move(outcome), std::move(stop));
            }
            break;
        }
        bytes += read;
    }
    outcome.Repaint = true; // in every case
    outcome.Bytes = bytes;
    outcome.Changed = bytes > 0;
    if (bytes <= 0 && outcome.Ok()) {
        outcome.Status = OutcomeStatus::NothingToDo;
        outcome.Done = 0;
    }
    return outcome;
}

SeriesSurvey SurveySeries(const std::vector<std::string>& paths)
{
    SeriesSurvey survey;
    Outcome& said = survey.Said;
    survey.Selection = CollectSeries(paths, said);
    auto stop = [&](OutcomeStatus status, std::string why) {
        said.Status = status;
        said.Done = 0;
        said.Message = std::move(why);
        return std::move(survey);
    };
    if (survey.Selection.Numbers.Count() == 0)
        return stop(OutcomeStatus::NothingToDo, {}); // every name was noted as carrying no number
    for (const std::string& path : survey.Selection.Paths) {
        said.Note(path);
        FDModelHeader h;
        const int nx = ReadFDModelHeader(path, h);
        if (nx < 0)
            return stop(OutcomeStatus::Failed, {}); // the reader kit has told why
        survey.Columns += nx;
    }
    if (survey.Columns > INT_MAX)
        return stop(OutcomeStatus::Failed,
                    Format("The series is %lld columns wide; at most %d can be addressed.",
                           static_cast<long long>(survey.Columns), INT_MAX));
    return survey;
}

std::string SlicePositionPrompt(const SeriesSurvey& survey)
{
    return Format("Enter number of X position (0 to %d)", static_cast<int>(survey.Columns - 1));
}

void Slice2DOptions::Flags(platform::OptionFlags& flags)
{
    flags.Texts("FILES", Files, "The series' FD 3D model files (numbered names)").Required();
    flags.Int("--x", X, "X position: column of the whole series, from 0").Required();
    flags.Text("-o,--output", Output,
               "Where to put the 2D model (default: \"FD2D_model.fd2\" in the working folder)");
}

Outcome CutSeriesSlice(const SeriesSurvey& survey, const Slice2DOptions& options,
                       platform::Progress& progress)
{
    const int b = options.X;
    const std::int64_t total = survey.Columns;
    if (b < 0 || b >= total)
        return Outcome::Fail(Format("The X position %d lies outside 0 to %d; nothing was "
                                    "extracted.",
                                    b, static_cast<int>(total - 1)));
    Outcome outcome;
    std::int64_t start = 0;
    for (const std::string& path : survey.Selection.Paths) {
        outcome.Note(path);
        FDModelHeader h;
        const int nx = ReadFDModelHeader(path, h);
        if (nx < 0)
            return Failing(std::move(outcome), {}); // the reader kit has told why
        if (b < start + nx) {
            progress.Plan(1);
            progress.Stage("Extracting from " + path);
            Outcome cut =
                ExtractSlice2D(path, static_cast<int>(b - start), 10000.0, 10000.0, 20000.0,
                               options.Output.empty() ? "FD2D_model.fd2" : options.Output);
            cut.Notes.insert(cut.Notes.begin(), outcome.Notes.begin(), outcome.Notes.end());
            return cut;
        }
        start += nx;
    }
    // The files shrank since their widths were added up.
    return Failing(
        std::move(outcome),
        Format("The X position %d is no longer inside the series; nothing was extracted.", b));
}

Outcome RunExtract2DSlice(const Slice2DOptions& options, platform::Progress& progress)
{
    SeriesSurvey survey = SurveySeries(options.Files);
    if (!survey.Said.Ok())
        return survey.Said;
    Outcome cut = CutSeriesSlice(survey, options, progress);
    cut.Notes.insert(cut.Notes.begin(), survey.Said.Notes.begin(), survey.Said.Notes.end());
    return cut;
}
