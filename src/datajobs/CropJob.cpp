/*
 * Turns crop options into a box of cells and reads that box into a new grid. Refusal checks the
 * option text on its own; ChooseCropBox then maps each axis's text, either a cell range or a
 * coordinate range, onto an inclusive index range of the grid. RunCrop checks memory, lays out the
 * new grid and fills it through the CellSource one Z plane at a time. The in-place form runs the
 * same steps through RunInPlace, so the volume changes only when the crop succeeds.
 */
#include "datajobs/CropJob.h"

#include "platform/TextFile.h"

#include <cmath>
#include <cstdlib>

namespace {

// One range "A:B" of numbers; false when it does not parse. Missing ends stay as given.
bool ParseRange(const std::string& text, double& low, double& high, bool& hasLow, bool& hasHigh)
{
    // "5" gives both ends as 5, "5:" gives only a low end, and ":" gives neither (the whole axis).
    // "", a second colon, trailing text and values that are not finite ("1e400", "nan") all fail.
    const std::string::size_type colon = text.find(':');
    const std::string a = text.substr(0, colon);
    const std::string b = colon == std::string::npos ? a : text.substr(colon + 1);
    auto number = [](const std::string& s, double& v, bool& has) {
        has = !s.empty();
        if (!has)
            return true;
        char* end = nullptr;
        v = std::strtod(s.c_str(), &end);
        return end == s.c_str() + s.size() && std::isfinite(v);
    };
    if (text.find(':', colon == std::string::npos ? text.size() : colon + 1) != std::string::npos)
        return false;
    return !text.empty() && number(a, low, hasLow) && number(b, high, hasHigh) &&
           (colon != std::string::npos || hasLow);
}

const std::string& Coordinates(const CropOptions& o, int axis)
{
    return axis == 0 ? o.X : axis == 1 ? o.Y : o.Z;
}

const std::string& Cells(const CropOptions& o, int axis)
{
    return axis == 0 ? o.CellsX : axis == 1 ? o.CellsY : o.CellsZ;
}

// The inclusive index range of one axis; empty, or why the range chooses no cell.
std::string ChooseRange(const CData3D& grid, const CropOptions& o, int axis, int& first, int& last)
{
    const int n = CellSource(grid).Extent(axis);
    first = 0, last = n - 1;
    double low = 0, high = 0;
    bool hasLow = false, hasHigh = false;
    const char* word = AxisWord(axis);
    if (!Cells(o, axis).empty()) {
        ParseRange(Cells(o, axis), low, high, hasLow, hasHigh);
        // Ends are clamped to -1..1e9 before the int conversion so that huge or negative values
        // convert in range. -1, and any end outside 0..n-1, is then refused.
        if (hasLow)
            first = static_cast<int>(std::max(-1.0, std::min(low, 1e9)));
        if (hasHigh)
            last = static_cast<int>(std::max(-1.0, std::min(high, 1e9)));
        // A fraction such as 2.5 is refused by the floor tests; an end that was left out keeps 0,
        // which passes them.
        if (first < 0 || last >= n || first > last || low != std::floor(low) ||
            high != std::floor(high))
            return platform::Format("--cells-%s %s: the cells of %s are 0 to %d", word,
                                    Cells(o, axis).c_str(), word, n - 1);
        return {};
    }
    if (Coordinates(o, axis).empty())
        return {};
    ParseRange(Coordinates(o, axis), low, high, hasLow, hasHigh);
    const double step = AxisStep(grid, axis), start = AxisStart(grid, axis);
    // a cell exactly on a bound belongs to the range, whatever the rounding of its coordinate
    const double slack = 1e-6 * std::max(1.0, std::fabs(high - low)) + 1e-4 * std::fabs(step);
    const double from = hasLow ? (low - slack - start) / step : 0;
    const double to = hasHigh ? (high + slack - start) / step : n - 1;
    // Indices are clamped to the grid, with the double clamped before the int conversion. A range
    // that lies wholly outside the grid leaves first above last.
    first = static_cast<int>(std::max(0.0, std::ceil(std::min(from, 1e9))));
    last = static_cast<int>(std::min(n - 1.0, std::floor(std::max(to, -1e9))));
    if (first > last)
        return platform::Format("--%s %s holds no cell: the cells of %s lie from %g to %g %s", word,
                                Coordinates(o, axis).c_str(), word, AxisCoordinate(grid, axis, 0),
                                AxisCoordinate(grid, axis, n - 1), AxisUnit(grid, axis).c_str());
    return {};
}

} // namespace

bool CanCrop(const CData3D& volume)
{
    return volume.HasReadableData();
}

void CropOptions::Describe(platform::Form& form)
{
    form.caption = "Crop";
    form.Text("X range (A:B, axis unit)", X)
        .Text("Y range (A:B, axis unit)", Y)
        .Text("Z range (A:B, axis unit)", Z);
}

void CropOptions::Flags(platform::OptionFlags& f)
{
    f.Text("--x", X, "X range A:B, inclusive, in the axis unit (default: the whole axis)")
        .Text("--y", Y, "Y range A:B, inclusive, in the axis unit (default: the whole axis)")
        .Text("--z", Z, "Z range A:B, inclusive, in the axis unit (default: the whole axis)")
        .Text("--cells-x", CellsX, "X cell range I:J, inclusive, from 0 (instead of --x)")
        .Text("--cells-y", CellsY, "Y cell range I:J, inclusive, from 0 (instead of --y)")
        .Text("--cells-z", CellsZ, "Z cell range I:J, inclusive, from 0 (instead of --z)")
        .Ints("--every", Every, 3, "NX,NY,NZ: keep every n-th cell along X, Y, Z (default 1,1,1)");
}

std::string CropOptions::Refusal() const
{
    // Axes are checked in order X, Y, Z, and the first problem found is the one reported.
    for (int a = 0; a < 3; ++a) {
        double low, high;
        bool hasLow, hasHigh;
        const char* w = AxisWord(a);
        if (!Coordinates(*this, a).empty() && !Cells(*this, a).empty())
            return platform::Format("--%s and --cells-%s both choose %s: give one", w, w, w);
        if (!Coordinates(*this, a).empty() &&
            !ParseRange(Coordinates(*this, a), low, high, hasLow, hasHigh))
            return platform::Format("--%s %s: a range is A:B (either end may be left out)", w,
                                    Coordinates(*this, a).c_str());
        if (!Cells(*this, a).empty() && !ParseRange(Cells(*this, a), low, high, hasLow, hasHigh))
            return platform::Format("--cells-%s %s: a cell range is I:J", w,
                                    Cells(*this, a).c_str());
    }
    // An empty list means steps of 1; otherwise there must be exactly three values, each at least
    // 1.
    if (!Every.empty() && (Every.size() != 3 || Every[0] < 1 || Every[1] < 1 || Every[2] < 1))
        return "--every takes three whole numbers of at least 1 (NX,NY,NZ)";
    return {};
}

std::string ChooseCropBox(const CData3D& grid, const CropOptions& options, CellBox& box)
{
    // Refusal runs first, so every range that reaches ChooseRange parses, and ChooseRange can
    // ignore ParseRange's result.
    if (std::string refusal = options.Refusal(); !refusal.empty())
        return refusal;
    for (int a = 0; a < 3; ++a) {
        if (std::string why = ChooseRange(grid, options, a, box.First[a], box.Last[a]);
            !why.empty())
            return why;
        box.Every[a] = options.Every.empty() ? 1 : options.Every[a];
    }
    return {};
}

Outcome RunCrop(const CellSource& in, const CropOptions& options, CData3D& out,
                platform::Progress& progress)
{
    if (!in.Readable())
        return Outcome::Nothing("The volume holds no data to crop.");
    CellBox box;
    if (std::string why = ChooseCropBox(in.Grid(), options, box); !why.empty())
        return Outcome::Fail(why);
    // One copy: only the cropped cells are held, because the input is read a plane at a time. The
    // check runs before AllocateBoxGrid, so an oversized crop is refused before anything is
    // allocated.
    if (std::string refusal = HoldRefusal(box.Cells(), 1, "crop"); !refusal.empty())
        return Outcome::Fail(refusal);
    progress.Plan(1);
    progress.Stage("Crop");
    AllocateBoxGrid(in.Grid(), box, out);
    ReadBoxInto(in, box, out);
    return GridMade();
}

Outcome RunCrop(CData3D& volume, const CropOptions& options, platform::Progress& progress)
{
    // RunInPlace wraps the volume in a CellSource and swaps the result in only when the run
    // succeeds.
    return RunInPlace<CropOptions>(volume, options, &RunCrop, progress);
}
