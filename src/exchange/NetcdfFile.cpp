// Reading NetCDF: the variable is chosen, a plan of its axes made from the coordinate variables
// (ReadPlan), then the values read into the volume, straight into its rows when the file's order
// is already Kalder's, else staged, rearranged, resampled and copied in. The writer is in
// NetcdfWrite.cpp.
#include "exchange/NetcdfFile.h"

#include "exchange/AxisResample.h"
#include "exchange/CfAxes.h"
#include "exchange/NetcdfCatalogue.h"
#include "exchange/NetcdfClassic.h"
#include "platform/BinaryFile.h"
#include "platform/TextFile.h"
#include "volume/Data3D.h"
#include "volume/VolumeFile.h"

#include <netcdf.h>
#include <netcdf_mem.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

using platform::Format;

namespace {

const char* const AxisLetter[3] = {"X", "Y", "Z"};

// Closes the file on every path out.
struct NcFile {
    int id = -1;
    ~NcFile()
    {
        if (id >= 0)
            nc_close(id);
    }
};

std::string Problem(const std::string& path, const std::string& what)
{
    return Format("Cannot read \"%s\" as NetCDF: %s.", path.c_str(), what.c_str());
}

std::string Joined(const std::vector<std::string>& items, const char* separator = ", ")
{
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? separator : "") + items[i];
    return out;
}

// ---- Choosing the variable ----

// Preference among data variables: three dimensions, then more, then two; within each, values
// that are float or packed before plain integers.
int Rank(const NetcdfVariableInfo& info, const NcVariable& ref)
{
    const std::size_t dims = info.Dimensions.size();
    const int shape = dims == 3 ? 0 : dims > 3 ? 1 : 2;
    const bool real = info.Type == "float" || info.Type == "double";
    nc_type type = 0;
    std::size_t len = 0;
    const bool packed = nc_inq_att(ref.Group, ref.Var, "scale_factor", &type, &len) == NC_NOERR ||
                        nc_inq_att(ref.Group, ref.Var, "add_offset", &type, &len) == NC_NOERR;
    return shape * 2 + (real || packed ? 0 : 1);
}

std::string ChooseVariable(int nc, const NetcdfReadOptions& options, NcVariable& out)
{
    std::vector<NcVariable> refs;
    const std::vector<NetcdfVariableInfo> list = NcCatalogue(nc, &refs);
    if (!options.VariableName.empty()) {
        if (NcFindVariable(nc, options.VariableName, out))
            return {};
        std::vector<std::string> data;
        for (const NetcdfVariableInfo& v : list)
            if (v.Data)
                data.push_back(v.Name);
        return Format("there is no variable named \"%s\" (data variables: %s)",
                      options.VariableName.c_str(), data.empty() ? "none" : Joined(data).c_str());
    }
    int best = -1, bestRank = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!list[i].Data)
            continue;
        const int rank = Rank(list[i], refs[i]);
        if (best < 0 || rank < bestRank)
            best = static_cast<int>(i), bestRank = rank;
    }
    if (best < 0) {
        // Numbers of two dimensions or more that are not data are what other variables name as
        // their bounds or coordinates (CF's lat_bnds and the like).
        std::vector<std::string> named;
        for (const NetcdfVariableInfo& v : list)
            if (v.Dimensions.size() >= 2 && v.Type != "char" && v.Type != "string" &&
                v.Type != "compound or other")
                named.push_back(v.Name);
        if (!named.empty())
            return Format("its only variables of two or more dimensions (%s) are the bounds or "
                          "coordinates of other variables, not data; name one to read it",
                          Joined(named).c_str());
        return "it has no variable of two or more dimensions that holds numbers";
    }
    out = refs[static_cast<std::size_t>(best)];
    return {};
}

// ---- The plan ----

// One dimension of the variable and what becomes of it.
struct DimensionPlan {
    int Id = -1;
    std::string Name;
    std::size_t Length = 0;
    int Axis = -1;         // 0 X, 1 Y, 2 Z; -1 held at Index
    std::size_t Index = 0; // held dimensions
    CoordinateHints Hints;
    AxisClass Class;
    bool HasCoordinate = false;
    int CoordGroup = -1, CoordVar = -1;
};

// One of Kalder's axes: the file's nodes along it, in increasing order.
struct AxisPlan {
    int Dim = -1; // index into ReadPlan::Dims; -1: a 2D variable's missing axis (one cell)
    bool Reversed = false;
    bool Regular = true;
    std::vector<double> Nodes;
    bool Resample = false;
    RegularAxis Target;
    std::vector<double> NewCoordinates;
};

struct ReadPlan {
    NcVariable Var;
    nc_type Type = 0;
    std::vector<DimensionPlan> Dims;
    AxisPlan Axes[3];
    ExchangeGrid Original; // the file's nodes, before the seam and resampling
    ExchangeGrid Grid;     // what the volume becomes (with the seam column, if any)
    bool SeamCandidate = false;
    std::string AxesText;
    std::vector<NetcdfHeldDimension> Held;
    std::vector<NetcdfResampledAxis> Resampled;
    std::vector<std::string> Notes;

    bool Direct() const
    {
        // The file's order is Kalder's (Z slowest, X fastest) and nothing is moved or made.
        if (SeamCandidate)
            return false;
        int last = -1;
        for (int a = 2; a >= 0; --a) {
            if (Axes[a].Dim < 0 || Axes[a].Resample || Axes[a].Dim < last)
                return false;
            last = Axes[a].Dim;
        }
        return true;
    }
};

std::string InquireDimensions(int nc, ReadPlan& p)
{
    const int group = p.Var.Group, var = p.Var.Var;
    const char* name = p.Var.Name.c_str();
    int dims = 0;
    if (nc_inq_varndims(group, var, &dims) != NC_NOERR ||
        nc_inq_vartype(group, var, &p.Type) != NC_NOERR || dims < 0 || dims > NC_MAX_VAR_DIMS)
        return Format("the variable \"%s\" cannot be inquired", name);
    if (!NcIsNumeric(p.Type))
        return Format("the variable \"%s\" does not hold numbers (it is %s)", name,
                      NcTypeName(p.Type));
    if (dims < 2)
        return Format("the variable \"%s\" has %d dimension%s; Kalder reads variables of 2 or "
                      "more",
                      name, dims, dims == 1 ? "" : "s");
    std::vector<int> ids(static_cast<std::size_t>(dims));
    if (nc_inq_vardimid(group, var, ids.data()) != NC_NOERR)
        return Format("the dimensions of \"%s\" cannot be inquired", name);
    for (int id : ids) {
        DimensionPlan d;
        d.Id = id;
        char dimName[NC_MAX_NAME + 1] = {};
        if (nc_inq_dimname(group, id, dimName) != NC_NOERR ||
            nc_inq_dimlen(group, id, &d.Length) != NC_NOERR ||
            d.Length > static_cast<std::size_t>(INT32_MAX))
            return Format("a dimension of \"%s\" cannot be inquired", name);
        d.Name = dimName;
        d.Hints = NcHints(nc, group, id, d.Name);
        d.HasCoordinate = NcFindCoordinate(group, id, d.Name, d.CoordGroup, d.CoordVar);
        p.Dims.push_back(std::move(d));
    }
    return {};
}

// Dimensions beyond three are held at one index: those the options name, then time-like ones,
// then the slowest. The options may hold one of three too, to read a plane.
std::string ChooseHeld(const NetcdfReadOptions& options, ReadPlan& p)
{
    std::vector<std::string> names;
    for (const DimensionPlan& d : p.Dims)
        names.push_back(d.Name);
    int held = 0;
    for (const auto& entry : options.Index) {
        const std::string& name = entry.first;
        const std::int64_t index = entry.second;
        auto d = std::find_if(p.Dims.begin(), p.Dims.end(),
                              [&](const DimensionPlan& x) { return x.Name == name; });
        if (d == p.Dims.end())
            return Format("\"%s\" has no dimension \"%s\" (its dimensions: %s)", p.Var.Name.c_str(),
                          name.c_str(), Joined(names).c_str());
        if (index < 0 || static_cast<std::size_t>(index) >= d->Length)
            return Format("the index %lld along \"%s\" is beyond its %zu values (0 to %zu)",
                          static_cast<long long>(index), name.c_str(), d->Length, d->Length - 1);
        d->Index = static_cast<std::size_t>(index);
        d->Axis = -2; // marked; becomes -1 below
        ++held;
    }
    const int count = static_cast<int>(p.Dims.size());
    if (count - held < 2) {
        std::vector<std::string> named;
        for (const auto& entry : options.Index)
            named.push_back(entry.first);
        return Format("holding %s at one index leaves fewer than two dimensions of \"%s\" to read",
                      Joined(named).c_str(), p.Var.Name.c_str());
    }
    for (int pass = 0; pass < 2 && count - held > 3; ++pass)
        for (DimensionPlan& d : p.Dims)
            if (count - held > 3 && d.Axis == -1 &&
                (pass == 1 || NcIsTimeLike(p.Var.Group, d.Id, d.Name)))
                d.Axis = -2, ++held;
    for (DimensionPlan& d : p.Dims)
        if (d.Axis == -2) {
            d.Axis = -1;
            p.Held.push_back(
                {d.Name, static_cast<std::int64_t>(d.Length), static_cast<std::int64_t>(d.Index)});
        } else {
            d.Axis = 0; // read; its axis is chosen next
        }
    return {};
}

// The title and unit of an axis read by dimension order: long_name, else standard_name, else the
// dimension's name; the units as they are.
AxisClass PlainClass(const CoordinateHints& h)
{
    AxisClass c;
    c.Title = !h.LongName.empty() ? h.LongName : !h.StandardName.empty() ? h.StandardName : h.Name;
    c.Unit = h.Units;
    return c;
}

// The dimensions read, each classified by its hints (a flip only where a coordinate variable
// has values to turn over).
std::vector<int> ClassifyRead(ReadPlan& p)
{
    std::vector<int> read;
    for (int i = 0; i < static_cast<int>(p.Dims.size()); ++i)
        if (p.Dims[static_cast<std::size_t>(i)].Axis >= 0)
            read.push_back(i);
    for (int i : read)
        p.Dims[static_cast<std::size_t>(i)].Class =
            ClassifyAxis(p.Dims[static_cast<std::size_t>(i)].Hints);
    // Without a coordinate variable there are no values to turn over.
    for (int i : read)
        if (!p.Dims[static_cast<std::size_t>(i)].HasCoordinate)
            p.Dims[static_cast<std::size_t>(i)].Class.Flip = false;
    return read;
}

// Which dimension each direction's hints point to (north X, east Y, vertical Z).
struct AxisOwners {
    int owner[3] = {-1, -1, -1};
    bool hinted = false, vertical = false;
    std::string clash; // the first two dimensions that point the same way
};

AxisOwners FindOwners(const ReadPlan& p, const std::vector<int>& read)
{
    AxisOwners w;
    for (int i : read) {
        const AxisClass& c = p.Dims[static_cast<std::size_t>(i)].Class;
        if (c.Role == AxisRole::None)
            continue;
        w.hinted = true;
        const int axis = c.Role == AxisRole::North ? 0 : c.Role == AxisRole::East ? 1 : 2;
        w.vertical = w.vertical || axis == 2;
        if (w.owner[axis] >= 0 && w.clash.empty())
            w.clash = Format("%s and %s both point %s",
                             p.Dims[static_cast<std::size_t>(w.owner[axis])].Name.c_str(),
                             p.Dims[static_cast<std::size_t>(i)].Name.c_str(), RoleWord(c));
        w.owner[axis] = i;
    }
    return w;
}

// The hinted dimensions take their axes; the others the axes left, in the order Z, Y, X.
void AssignByHints(ReadPlan& p, const std::vector<int>& read, const AxisOwners& w)
{
    for (int a = 0; a < 3; ++a)
        if (w.owner[a] >= 0)
            p.Dims[static_cast<std::size_t>(w.owner[a])].Axis = a;
    std::vector<int> pool;
    for (int a :
         read.size() == 3 || w.vertical ? std::vector<int>{2, 1, 0} : std::vector<int>{1, 0})
        if (w.owner[a] < 0)
            pool.push_back(a);
    std::size_t next = 0;
    for (int i : read) {
        DimensionPlan& d = p.Dims[static_cast<std::size_t>(i)];
        if (d.Class.Role == AxisRole::None)
            d.Axis = pool[next++];
    }
}

// Axes by dimension order alone, with plain classes.
void AssignByOrder(ReadPlan& p, const std::vector<int>& read)
{
    const std::vector<int> order =
        read.size() == 3 ? std::vector<int>{2, 1, 0} : std::vector<int>{1, 0};
    for (std::size_t k = 0; k < read.size(); ++k) {
        DimensionPlan& d = p.Dims[static_cast<std::size_t>(read[k])];
        d.Axis = order[k];
        d.Class = PlainClass(d.Hints);
    }
}

// "lat -> X (north), ..." and, when the order decided, why.
std::string AxesText(const ReadPlan& p, const std::string& reason)
{
    std::vector<std::string> parts;
    for (int a = 0; a < 3; ++a) {
        if (p.Axes[a].Dim < 0) {
            parts.push_back(Format("one plane along %s", AxisLetter[a]));
            continue;
        }
        const DimensionPlan& d = p.Dims[static_cast<std::size_t>(p.Axes[a].Dim)];
        const std::string word = RoleWord(d.Class);
        parts.push_back(d.Name + " -> " + AxisLetter[a] + (word.empty() ? "" : " (" + word + ")"));
    }
    std::string text = Joined(parts);
    if (!reason.empty())
        text += " (by dimension order: " + reason + ")";
    return text;
}

// Gives each dimension read its axis: north X, east Y, vertical Z, the others the axes left in
// the order Z, Y, X; without hints, or when two dimensions point the same way, by order alone.
void MapAxes(ReadPlan& p)
{
    const std::vector<int> read = ClassifyRead(p);
    const AxisOwners w = FindOwners(p, read);
    std::string reason;
    if (w.hinted && w.clash.empty()) {
        AssignByHints(p, read, w);
    } else {
        reason = w.clash.empty() ? "no latitude, longitude or depth hints" : w.clash;
        AssignByOrder(p, read);
    }
    for (int i : read)
        p.Axes[p.Dims[static_cast<std::size_t>(i)].Axis].Dim = i;
    p.AxesText = AxesText(p, reason);
}

// The step a caller chose for an axis: by the dimension's name, else by the axis letter.
bool ChosenStep(const NetcdfReadOptions& o, const std::string& dim, int axis, double& step)
{
    auto it = o.ResampleStep.find(dim);
    if (it == o.ResampleStep.end())
        it = o.ResampleStep.find(AxisLetter[axis]);
    if (it == o.ResampleStep.end())
        it = o.ResampleStep.find(std::string(1, static_cast<char>(AxisLetter[axis][0] + 32)));
    if (it == o.ResampleStep.end())
        return false;
    step = it->second;
    return true;
}

// The nodes of one axis from its coordinate variable: turned over for an axis pointing up, put in
// increasing order, checked.
std::string ReadNodes(const DimensionPlan& d, AxisPlan& axis)
{
    const char* name = d.Name.c_str();
    std::vector<double>& c = axis.Nodes;
    c.resize(d.Length);
    if (!d.HasCoordinate) {
        for (std::size_t i = 0; i < c.size(); ++i)
            c[i] = static_cast<double>(i);
        return {};
    }
    if (nc_get_var_double(d.CoordGroup, d.CoordVar, c.data()) != NC_NOERR)
        return Format("the coordinate \"%s\" cannot be read", name);
    for (double v : c)
        if (!std::isfinite(v))
            return Format("the coordinate \"%s\" holds a value that is not finite", name);
    if (d.Class.Flip)
        for (double& v : c)
            v = -v;
    if (c.size() < 2)
        return {};
    std::vector<double> reversed(c.rbegin(), c.rend());
    const bool up = IsNonDecreasing(c), down = IsNonDecreasing(reversed);
    if (up && down)
        return Format("the coordinate \"%s\" does not change (every value is %g)", name,
                      d.Class.Flip ? -c[0] : c[0]);
    if (!up && !down) {
        const bool rising = c[1] > c[0] || (c[1] == c[0] && c.back() > c[0]);
        std::size_t i = 1;
        while (i < c.size() && (rising ? c[i] >= c[i - 1] : c[i] <= c[i - 1]))
            ++i;
        const double sign = d.Class.Flip ? -1 : 1;
        return Format("the coordinate \"%s\" neither increases nor decreases throughout (value "
                      "%zu is %g, after %g)",
                      name, i, sign * c[i], sign * c[i - 1]);
    }
    if (down) {
        c.swap(reversed);
        axis.Reversed = true;
    }
    return {};
}

// Whether the nodes of axis a (two or more) are evenly spaced: then its step; and whether it is
// a longitude that may repeat its first column at the end.
void CheckRegular(int a, const DimensionPlan& d, ReadPlan& p)
{
    AxisPlan& axis = p.Axes[a];
    const std::vector<double>& c = axis.Nodes;
    const std::size_t n = c.size();
    const double step = (c[n - 1] - c[0]) / static_cast<double>(n - 1);
    // Coordinates stored as float carry their own rounding; allow that, and a small fraction
    // of the cell size, and nothing more.
    const double largest = std::max(std::fabs(c[0]), std::fabs(c[n - 1]));
    const double tolerance = std::max(1e-5 * step, 4.0 * FLT_EPSILON * largest);
    for (std::size_t i = 0; i < n && axis.Regular; ++i)
        axis.Regular = std::fabs(c[i] - (c[0] + static_cast<double>(i) * step)) <= tolerance;
    if (axis.Regular)
        p.Grid.Step[a] = static_cast<float>(step);
    // A longitude that ends where it began, 360 degrees on: its last column may repeat the
    // first (checked on the values).
    p.SeamCandidate =
        p.SeamCandidate ||
        (a == 1 && axis.Regular && d.Class.Role == AxisRole::East && d.Class.Degrees && n >= 3 &&
         std::fabs(c[n - 1] - c[0] - 360.0) <= tolerance);
}

// What the read says of a resampled axis.
void ReportResampled(int a, const DimensionPlan& d, ReadPlan& p, double preset, float stepF)
{
    const AxisPlan& axis = p.Axes[a];
    const std::vector<double>& c = axis.Nodes;
    const std::size_t n = c.size();
    NetcdfResampledAxis r;
    r.Axis = a, r.Dimension = d.Name, r.Unit = *p.Grid.Unit[a], r.Irregular = !axis.Regular;
    r.First = c.front(), r.Last = c.back(), r.Count = static_cast<std::int64_t>(n);
    r.Smallest = SmallestSpacing(c), r.Largest = LargestSpacing(c);
    r.DefaultStep = preset, r.Step = static_cast<double>(stepF), r.NewCount = axis.Target.Count;
    p.Resampled.push_back(r);
}

// Whether axis a is resampled: a step chosen, or irregular nodes; then its new nodes and what
// the read reports of it.
std::string PlanResampling(const NetcdfReadOptions& options, int a, const DimensionPlan& d,
                           ReadPlan& p)
{
    AxisPlan& axis = p.Axes[a];
    const std::vector<double>& c = axis.Nodes;
    const std::size_t n = c.size();
    double chosen = 0;
    const bool given = ChosenStep(options, d.Name, a, chosen);
    if (!given && axis.Regular)
        return {};
    if (!given && options.KeepIrregular) { // the caller resamples from the nodes
        p.Grid.Step[a] = static_cast<float>((c[n - 1] - c[0]) / static_cast<double>(n - 1));
        return {};
    }
    if (given && !(chosen > 0 && std::isfinite(chosen)))
        return Format("the step along \"%s\" (%g) is not a positive number", d.Name.c_str(),
                      chosen);
    if (n < 2)
        return given ? Format("\"%s\" has one value; there is nothing to resample", d.Name.c_str())
                     : std::string();
    axis.Resample = true;
    const double preset = DefaultResampleStep(c);
    const float stepF = static_cast<float>(given ? chosen : preset);
    const float startF = static_cast<float>(c[0]);
    // No more nodes than the memory limit allows with the other axes as the file has them: the
    // coordinates of a hopelessly fine step are never made.
    std::int64_t others = 1;
    for (int b = 0; b < 3; ++b)
        others *= b == a ? 1 : std::max<std::int64_t>(p.Original.N[b], 1);
    const std::int64_t most = std::min<std::int64_t>(
        INT32_MAX - 1, static_cast<std::int64_t>(VolumeMemoryLimit() / 4) / others);
    axis.Target = ResampleAxis(c, DecimalValue(stepF), most);
    if (axis.Target.Count < 1)
        return Format("a step of %g along \"%s\" makes more cells than Kalder can hold",
                      static_cast<double>(stepF), d.Name.c_str());
    axis.NewCoordinates.resize(static_cast<std::size_t>(axis.Target.Count));
    for (std::size_t j = 0; j < axis.NewCoordinates.size(); ++j)
        axis.NewCoordinates[j] = DecimalCoordinate(startF, stepF, static_cast<std::int64_t>(j));
    p.Grid.N[a] = axis.Target.Count;
    p.Grid.Start[a] = startF;
    p.Grid.Step[a] = stepF;
    if (a == 1)
        p.SeamCandidate = false; // a resampled longitude keeps every column
    ReportResampled(a, d, p, preset, stepF);
    return {};
}

// Start, step, title and unit of one axis; resampling when it is irregular or a step was chosen.
std::string PlanAxis(const NetcdfReadOptions& options, int a, ReadPlan& p)
{
    AxisPlan& axis = p.Axes[a];
    if (axis.Dim < 0) { // a plane: one cell, the volume's own title and unit
        p.Original.N[a] = p.Grid.N[a] = 1;
        return {};
    }
    const DimensionPlan& d = p.Dims[static_cast<std::size_t>(axis.Dim)];
    std::string error = ReadNodes(d, axis);
    if (!error.empty())
        return error;
    const std::vector<double>& c = axis.Nodes;
    const std::size_t n = c.size();
    p.Original.N[a] = p.Grid.N[a] = static_cast<std::int64_t>(n);
    p.Grid.Title[a] = d.Class.Title;
    p.Grid.Unit[a] = d.HasCoordinate ? d.Class.Unit : std::string();
    p.Grid.Start[a] = static_cast<float>(c[0]);
    if (n >= 2)
        CheckRegular(a, d, p);
    return PlanResampling(options, a, d, p);
}

// The plan of a read: the variable, its dimensions, their axes and nodes. A refusal of the grid
// itself (extents, memory) goes to gridError, with the file's name; anything else is returned.
// inPlace: the values are read box by box where they lie (NetcdfBoxes), so the volume's size is
// not held against the memory.
std::string MakePlan(int nc, const std::string& path, const ClassicExtent* classic,
                     const NetcdfReadOptions& options, ReadPlan& p, std::string& gridError,
                     bool inPlace = false)
{
    std::string error = ChooseVariable(nc, options, p.Var);
    if (error.empty())
        error = InquireDimensions(nc, p);
    if (error.empty())
        error = ChooseHeld(options, p);
    if (!error.empty())
        return error;
    MapAxes(p);
    for (const auto& entry : options.ResampleStep) {
        const std::string& key = entry.first;
        bool known = false;
        for (int a = 0; a < 3; ++a)
            known = known || (p.Axes[a].Dim >= 0 &&
                              (key == AxisLetter[a] ||
                               key == p.Dims[static_cast<std::size_t>(p.Axes[a].Dim)].Name ||
                               (key.size() == 1 && key[0] == AxisLetter[a][0] + 32)));
        if (!known)
            return Format("\"%s\" has no axis \"%s\" to resample (its axes: %s)",
                          p.Var.Name.c_str(), key.c_str(), p.AxesText.c_str());
    }
    // The extents are checked before any coordinate is read: a hostile length would otherwise
    // ask for gigabytes of coordinates.
    for (int a = 0; a < 3; ++a)
        p.Original.N[a] =
            p.Axes[a].Dim < 0
                ? 1
                : static_cast<std::int64_t>(p.Dims[static_cast<std::size_t>(p.Axes[a].Dim)].Length);
    gridError = CheckGrid(path, p.Original);
    if (inPlace && !gridError.empty() && p.Original.N[0] >= 1 && p.Original.N[1] >= 1 &&
        p.Original.N[2] >= 1 && p.Original.N[0] < INT32_MAX && p.Original.N[1] < INT32_MAX &&
        p.Original.N[2] < INT32_MAX)
        gridError.clear(); // valid extents, only too large to hold
    if (!gridError.empty())
        return {};
    for (const DimensionPlan& d : p.Dims) {
        if (!classic || !d.HasCoordinate || d.Axis < 0)
            continue;
        auto end = classic->Ends.find(d.Name);
        if (end != classic->Ends.end() && end->second > classic->Length)
            return Format("the file ends before the values of the coordinate \"%s\"",
                          d.Name.c_str());
    }
    for (int a = 0; a < 3; ++a) {
        error = PlanAxis(options, a, p);
        if (!error.empty())
            return error;
    }
    p.Grid.ValueName = p.Var.Name;
    p.Grid.ValueUnit = NcTextOr(p.Var.Group, p.Var.Var, "units");
    p.Grid.ValueLongName = NcTextOr(p.Var.Group, p.Var.Var, "long_name");
    return {};
}

// ---- Values ----

// What turns stored numbers into values: fill and missing values, the valid range, the sign of
// _Unsigned integers, and packing. Integers are read as double and converted here; floats and
// doubles are read as float by the library (as they always were) and fixed in place.
struct ValueFixes {
    bool Integer = false;
    bool Unsigned = false;
    double Wrap = 0;             // 2^bits, added to negative raw values of an _Unsigned integer
    std::vector<double> Missing; // _FillValue and missing_value, raw
    bool HasMin = false, HasMax = false;
    double Min = 0, Max = 0; // raw
    bool Packed = false;
    double Scale = 1, Offset = 0;

    double Raw(double x) const { return Unsigned && x < 0 ? x + Wrap : x; }
    bool IsMissing(double raw) const
    {
        for (double m : Missing)
            if (raw == m)
                return true;
        return (HasMin && raw < Min) || (HasMax && raw > Max);
    }
    void FromDouble(const double* in, float* out, std::size_t n) const
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        for (std::size_t i = 0; i < n; ++i) {
            const double raw = Raw(in[i]);
            out[i] = IsMissing(raw) ? nan : static_cast<float>(raw * Scale + Offset);
        }
    }
    bool AnyFloatFix() const { return !Missing.empty() || HasMin || HasMax || Packed; }
    void FixFloats(float* v, std::size_t n) const
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        // Compared as float, as the values were converted: a double file's fill value -9999.0
        // still finds its cells.
        std::vector<float> missing;
        for (double m : Missing)
            missing.push_back(static_cast<float>(m));
        for (std::size_t i = 0; i < n; ++i) {
            const float x = v[i];
            bool gone = (HasMin && static_cast<double>(x) < Min) ||
                        (HasMax && static_cast<double>(x) > Max);
            for (float m : missing)
                gone = gone || x == m;
            if (gone)
                v[i] = nan;
            else if (Packed)
                v[i] = static_cast<float>(static_cast<double>(x) * Scale + Offset);
        }
    }
};

// The netCDF library's default fill value of a numeric type, as the double it is read as.
double DefaultFill(nc_type type)
{
    switch (type) {
    case NC_BYTE:
        return NC_FILL_BYTE;
    case NC_UBYTE:
        return NC_FILL_UBYTE;
    case NC_SHORT:
        return NC_FILL_SHORT;
    case NC_USHORT:
        return NC_FILL_USHORT;
    case NC_INT:
        return NC_FILL_INT;
    case NC_UINT:
        return NC_FILL_UINT;
    case NC_INT64:
        return static_cast<double>(NC_FILL_INT64);
    case NC_UINT64:
        return static_cast<double>(NC_FILL_UINT64);
    case NC_FLOAT:
        return NC_FILL_FLOAT;
    default:
        return NC_FILL_DOUBLE;
    }
}

std::string ReadValueFixes(const ReadPlan& p, ValueFixes& f)
{
    const int g = p.Var.Group, v = p.Var.Var;
    f.Integer = p.Type != NC_FLOAT && p.Type != NC_DOUBLE;
    std::string flag;
    if (f.Integer && NcText(g, v, "_Unsigned", flag) && (flag == "true" || flag == "True")) {
        const int bits = p.Type == NC_BYTE    ? 8
                         : p.Type == NC_SHORT ? 16
                         : p.Type == NC_INT   ? 32
                         : p.Type == NC_INT64 ? 64
                                              : 0;
        f.Unsigned = bits > 0;
        f.Wrap = std::ldexp(1.0, bits);
    }
    std::vector<double> values;
    std::string text;
    bool hasFill = false;
    for (const char* name : {"_FillValue", "missing_value", "valid_range", "valid_min", "valid_max",
                             "scale_factor", "add_offset"}) {
        const NcNumbers got = NcNumberAttribute(g, v, name, values, text);
        if (got == NcNumbers::Absent)
            continue;
        if (got == NcNumbers::NotNumbers)
            return Format("the attribute %s of \"%s\" is \"%s\", which is not a number", name,
                          p.Var.Name.c_str(), text.c_str());
        const std::string n = name;
        hasFill = hasFill || n == "_FillValue";
        if (n == "_FillValue" || n == "missing_value") {
            for (double m : values)
                if (!std::isnan(m))
                    f.Missing.push_back(f.Raw(m));
        } else if (n == "valid_range") {
            // An _Unsigned variable's range is unsigned too: (0, -6) of bytes is 0 to 250.
            if (values.size() != 2 || !(f.Raw(values[0]) <= f.Raw(values[1])))
                return Format("the attribute valid_range of \"%s\" is not two numbers, the "
                              "smaller first",
                              p.Var.Name.c_str());
            f.HasMin = f.HasMax = true;
            f.Min = f.Raw(values[0]), f.Max = f.Raw(values[1]);
        } else if (n == "valid_min") {
            f.HasMin = true, f.Min = f.Raw(values[0]);
        } else if (n == "valid_max") {
            f.HasMax = true, f.Max = f.Raw(values[0]);
        } else {
            if (values.size() != 1 || !std::isfinite(values[0]))
                return Format("the attribute %s of \"%s\" is not one finite number", name,
                              p.Var.Name.c_str());
            f.Packed = true;
            (n == "scale_factor" ? f.Scale : f.Offset) = values[0];
        }
    }
    // Without a _FillValue, cells the writer never wrote hold the type's default fill value:
    // masked as netCDF4-python masks them, which leaves bytes of a variable written without
    // filling and _Unsigned integers alone.
    int noFill = 0;
    if (!hasFill && !f.Unsigned && nc_inq_var_fill(g, v, &noFill, nullptr) == NC_NOERR &&
        (noFill != 1 || (p.Type != NC_BYTE && p.Type != NC_UBYTE)))
        f.Missing.push_back(DefaultFill(p.Type));
    return {};
}

// Reads one block (start/count, and stride when not null, over all of the variable's
// dimensions, n values) as float.
int ReadBlock(const ReadPlan& p, const ValueFixes& f, const std::size_t* start,
              const std::size_t* count, float* out, std::size_t n, std::vector<double>& scratch,
              const std::ptrdiff_t* stride = nullptr)
{
    int rc = NC_NOERR;
    if (f.Integer) {
        scratch.resize(n);
        rc = nc_get_vars_double(p.Var.Group, p.Var.Var, start, count, stride, scratch.data());
        if (rc == NC_NOERR || rc == NC_ERANGE)
            f.FromDouble(scratch.data(), out, n);
        return rc;
    }
    rc = nc_get_vars_float(p.Var.Group, p.Var.Var, start, count, stride, out);
    if ((rc == NC_NOERR || rc == NC_ERANGE) && f.AnyFloatFix())
        f.FixFloats(out, n);
    return rc;
}

// start/count of the variable's dimensions for the block at index i of the read dimension
// `slowest` (-1: none), whole along the others read, held ones at their index.
void BlockBounds(const ReadPlan& p, int slowest, std::size_t i, std::vector<std::size_t>& start,
                 std::vector<std::size_t>& count)
{
    start.assign(p.Dims.size(), 0);
    count.assign(p.Dims.size(), 1);
    for (std::size_t k = 0; k < p.Dims.size(); ++k) {
        const DimensionPlan& d = p.Dims[k];
        if (d.Axis < 0)
            start[k] = d.Index;
        else if (static_cast<int>(k) == slowest)
            start[k] = i;
        else
            count[k] = d.Length;
    }
}

// Reverses the order of the cells along one axis (0 X, 1 Y, 2 Z) in place.
void ReverseAxis(CData3D& v, int axis)
{
    if (axis == 2) {
        for (int z = 0; z < v.NZ / 2; ++z)
            for (int y = 0; y < v.NY; ++y) {
                float* a = v.Values[z][y];
                float* b = v.Values[v.NZ - 1 - z][y];
                std::swap_ranges(a, a + v.NX, b);
            }
        return;
    }
    for (int z = 0; z < v.NZ; ++z) {
        if (axis == 1) {
            for (int y = 0; y < v.NY / 2; ++y)
                std::swap_ranges(v.Values[z][y], v.Values[z][y] + v.NX, v.Values[z][v.NY - 1 - y]);
        } else {
            for (int y = 0; y < v.NY; ++y)
                std::reverse(v.Values[z][y], v.Values[z][y] + v.NX);
        }
    }
}

// The file already in Kalder's order: one Z plane per request. Staged values (chunked storage)
// enter the volume only when all were read; contiguous ones go straight into the rows, a plane
// that fails to read becoming zeros that failedPlanes counts.
std::string ReadDirect(const ReadPlan& p, const ValueFixes& f, bool staged, CData3D& volume,
                       std::int64_t& failedPlanes)
{
    const ExchangeGrid& grid = p.Grid;
    const std::size_t nx = static_cast<std::size_t>(grid.N[0]),
                      ny = static_cast<std::size_t>(grid.N[1]),
                      nz = static_cast<std::size_t>(grid.N[2]), plane = nx * ny;
    StagedValues values;
    std::vector<float> buffer;
    std::vector<double> scratch;
    std::vector<std::size_t> start, count;
    if (staged ? !values.Reserve(grid) : (buffer.resize(plane), false))
        return "there is not enough memory for its values";
    for (std::size_t z = 0; z < nz; ++z) {
        float* out = staged ? values.Values.data() + z * plane : buffer.data();
        BlockBounds(p, p.Axes[2].Dim, z, start, count);
        const int rc = ReadBlock(p, f, start.data(), count.data(), out, plane, scratch);
        if (rc != NC_NOERR && rc != NC_ERANGE) {
            if (staged)
                return Format("the values of \"%s\" cannot be read (%s)", p.Var.Name.c_str(),
                              nc_strerror(rc));
            std::fill(out, out + plane, 0.0f);
            ++failedPlanes;
        }
        if (!staged) {
            if (z == 0)
                PrepareVolume(volume, grid);
            for (std::size_t y = 0; y < ny; ++y)
                std::memcpy(volume.Values[z][y], out + y * nx, nx * sizeof(float));
        }
    }
    if (staged)
        CommitStaged(volume, grid, values);
    else
        ApplyGrid(volume, grid);
    for (int a = 0; a < 3; ++a)
        if (p.Axes[a].Reversed)
            ReverseAxis(volume, a);
    return {};
}

// Any other order: blocks along the slowest dimension read are scattered into a staged block in
// Kalder's order ([z][y][x] of the file's nodes), reversed axes turned as they go.
std::string ReadScattered(const ReadPlan& p, const ValueFixes& f, std::vector<float>& out)
{
    const std::int64_t n[3] = {p.Original.N[0], p.Original.N[1], p.Original.N[2]};
    const std::int64_t stride[3] = {1, n[0], n[0] * n[1]};
    // The dimensions read, slowest first; a missing axis (a plane) counts as one cell.
    std::vector<int> dims;
    for (int k = 0; k < static_cast<int>(p.Dims.size()); ++k)
        if (p.Dims[static_cast<std::size_t>(k)].Axis >= 0)
            dims.push_back(k);
    struct Slot {
        std::int64_t length = 1, stride = 0, base = 0;
    };
    auto slot = [&](int k) {
        const int a = p.Dims[static_cast<std::size_t>(k)].Axis;
        Slot s;
        s.length = n[a];
        s.stride = p.Axes[a].Reversed ? -stride[a] : stride[a];
        s.base = p.Axes[a].Reversed ? (n[a] - 1) * stride[a] : 0;
        return s;
    };
    const int slowest = dims.size() == 3 ? dims[0] : -1;
    const Slot outer = slowest >= 0 ? slot(dims[0]) : Slot{};
    const Slot mid = slot(dims[dims.size() - 2]), inner = slot(dims.back());
    try {
        out.assign(static_cast<std::size_t>(n[0] * n[1] * n[2]), 0.0f);
    } catch (const std::bad_alloc&) {
        return "there is not enough memory for its values";
    }
    const std::size_t block = static_cast<std::size_t>(mid.length * inner.length);
    std::vector<float> buffer(block);
    std::vector<double> scratch;
    std::vector<std::size_t> start, count;
    for (std::int64_t i = 0; i < outer.length; ++i) {
        BlockBounds(p, slowest, static_cast<std::size_t>(i), start, count);
        const int rc = ReadBlock(p, f, start.data(), count.data(), buffer.data(), block, scratch);
        if (rc != NC_NOERR && rc != NC_ERANGE)
            return Format("the values of \"%s\" cannot be read (%s)", p.Var.Name.c_str(),
                          nc_strerror(rc));
        const float* src = buffer.data();
        const std::int64_t base = outer.base + i * outer.stride;
        for (std::int64_t j = 0; j < mid.length; ++j) {
            float* dst = out.data() + base + mid.base + j * mid.stride + inner.base;
            for (std::int64_t k = 0; k < inner.length; ++k, ++src)
                dst[k * inner.stride] = *src;
        }
    }
    return {};
}

// Bytes of the staged copies a read holds at its peak besides the volume: the scattered block,
// and each resampling pass's input and output.
std::uint64_t StagedBytes(const ReadPlan& p)
{
    if (p.Direct())
        return 0;
    std::int64_t n[3] = {p.Original.N[0], p.Original.N[1], p.Original.N[2]};
    std::uint64_t cells = static_cast<std::uint64_t>(n[0] * n[1] * n[2]), peak = cells;
    for (int a = 0; a < 3; ++a) {
        if (!p.Axes[a].Resample)
            continue;
        n[a] = p.Axes[a].Target.Count;
        const std::uint64_t next = static_cast<std::uint64_t>(n[0]) *
                                   static_cast<std::uint64_t>(n[1]) *
                                   static_cast<std::uint64_t>(n[2]);
        peak = std::max(peak, cells + next);
        cells = next;
    }
    return peak * 4;
}

std::string Describe(double value, const std::string& unit)
{
    return unit.empty() ? Format("%g", value) : Format("%g %s", value, unit.c_str());
}

// The notes of a resampled axis: the file's nodes and the new axis.
std::string ResampleNote(const std::string& path, const NetcdfResampledAxis& r, const ReadPlan& p)
{
    const AxisPlan& axis = p.Axes[r.Axis];
    const double newLast = axis.NewCoordinates.back();
    std::string note = Format(
        "\"%s\": %s (%s) is %s: %lld nodes from %s to %s, spacing %g to %g; resampled linearly "
        "onto %lld nodes from %s to %s, step %g",
        path.c_str(), r.Dimension.c_str(), AxisLetter[r.Axis],
        r.Irregular ? "irregular" : "regular", static_cast<long long>(r.Count),
        Describe(r.First, "").c_str(), Describe(r.Last, r.Unit).c_str(), r.Smallest, r.Largest,
        static_cast<long long>(r.NewCount), Describe(axis.NewCoordinates.front(), "").c_str(),
        Describe(newLast, r.Unit).c_str(), r.Step);
    if (r.Last - newLast > 1e-4 * r.Step)
        note += Format(" (the step does not divide the span: the %s beyond %g are left out)",
                       Describe(r.Last - newLast, r.Unit).c_str(), newLast);
    return note + ".";
}

// Seam column, resampling, the volume; the staged path after ReadScattered.
std::string Rework(const std::string& path, ReadPlan& p, std::vector<float>& block, CData3D& volume,
                   std::vector<std::string>& notes)
{
    std::int64_t n[3] = {p.Original.N[0], p.Original.N[1], p.Original.N[2]};
    if (p.SeamCandidate) {
        const std::vector<double>& c = p.Axes[1].Nodes;
        if (SameEndPlanesAlongY(block.data(), n)) {
            DropLastPlaneAlongY(block.data(), n);
            block.resize(static_cast<std::size_t>(n[0] * n[1] * n[2]));
            p.Grid.N[1] = n[1];
            notes.push_back(Format("\"%s\": the column at longitude %g repeats the one at %g and "
                                   "was left out.",
                                   path.c_str(), c.back(), c.front()));
        } else {
            notes.push_back(Format("\"%s\": the column at longitude %g lies 360 degrees from the "
                                   "one at %g, but its values differ; both were kept.",
                                   path.c_str(), c.back(), c.front()));
        }
    }
    for (int a = 0; a < 3; ++a) {
        const AxisPlan& axis = p.Axes[a];
        if (!axis.Resample)
            continue;
        const AxisWeights w =
            InterpolationWeights(axis.Nodes, axis.NewCoordinates, 1e-4 * axis.Target.Step);
        std::int64_t m[3] = {n[0], n[1], n[2]};
        m[a] = axis.Target.Count;
        std::vector<float> next;
        try {
            next.resize(static_cast<std::size_t>(m[0] * m[1] * m[2]));
        } catch (const std::bad_alloc&) {
            return "there is not enough memory to resample its values";
        }
        ResampleBlock(block.data(), n, a, w, next.data());
        block.swap(next);
        n[a] = m[a];
    }
    for (const NetcdfResampledAxis& r : p.Resampled)
        notes.push_back(ResampleNote(path, r, p));
    StagedValues staged;
    staged.Values.swap(block);
    CommitStaged(volume, p.Grid, staged);
    return {};
}

// A classic file cut short before the variable's values end: why it cannot be read.
std::string CheckClassicEnd(const ClassicExtent* classic, const std::string& name)
{
    if (!classic)
        return {};
    auto end = classic->Ends.find(name);
    if (end != classic->Ends.end() && end->second > classic->Length)
        return Format("the file ends before the values of \"%s\" (it holds %lld bytes, the "
                      "values reach byte %lld)",
                      name.c_str(), static_cast<long long>(classic->Length),
                      static_cast<long long>(end->second));
    return {};
}

// Whether a direct read goes through a staging copy (its variable is not contiguous); the grid
// and geometry checks, with the bytes staged, go to gridError.
bool CheckReadable(const std::string& path, const ReadPlan& p, std::string& gridError)
{
    int storage = NC_CONTIGUOUS;
    if (p.Direct()) {
        std::vector<std::size_t> chunks(p.Dims.size());
        if (nc_inq_var_chunking(p.Var.Group, p.Var.Var, &storage, chunks.data()) != NC_NOERR)
            storage = NC_CHUNKED;
    }
    const bool stagedDirect = p.Direct() && storage != NC_CONTIGUOUS;
    const std::uint64_t staged =
        p.Direct() ? (stagedDirect ? static_cast<std::uint64_t>(p.Grid.Cells()) * 4 : 0)
                   : StagedBytes(p);
    gridError = CheckGrid(path, p.Grid, staged);
    if (gridError.empty())
        gridError = CheckGeometry(path, p.Grid);
    return stagedDirect;
}

// The notes of a read: the variable and its axes, and the index of each dimension held.
std::vector<std::string> PlanNotes(const std::string& path, const ReadPlan& p)
{
    const std::string& name = p.Var.Name;
    std::vector<std::string> notes;
    notes.push_back(
        Format("\"%s\": read \"%s\"; axes: %s.", path.c_str(), name.c_str(), p.AxesText.c_str()));
    if (!p.Held.empty()) {
        std::vector<std::string> held;
        for (const NetcdfHeldDimension& h : p.Held)
            held.push_back(Format("index %lld of %s (%lld values, 0 to %lld)",
                                  static_cast<long long>(h.Index), h.Name.c_str(),
                                  static_cast<long long>(h.Length),
                                  static_cast<long long>(h.Length - 1)));
        notes.push_back(Format("\"%s\": \"%s\" has %zu dimensions; read at %s.", path.c_str(),
                               name.c_str(), p.Dims.size(), Joined(held).c_str()));
    }
    return notes;
}

std::string ReadVariable(int nc, const std::string& path, const ClassicExtent* classic,
                         CData3D& volume, const NetcdfReadOptions& options, ExchangeResult& result)
{
    ReadPlan p;
    std::string gridError;
    std::string error = MakePlan(nc, path, classic, options, p, gridError);
    if (!error.empty())
        return error;
    if (!gridError.empty()) {
        result.FailIf(gridError);
        return {};
    }
    const std::string& name = p.Var.Name;
    error = CheckClassicEnd(classic, name);
    if (!error.empty())
        return error;
    ValueFixes fixes;
    error = ReadValueFixes(p, fixes);
    if (!error.empty())
        return error;

    const bool stagedDirect = CheckReadable(path, p, gridError);
    if (!gridError.empty()) {
        result.FailIf(gridError);
        return {};
    }
    std::vector<std::string> notes = PlanNotes(path, p);
    if (p.Direct()) {
        std::int64_t failedPlanes = 0;
        error = ReadDirect(p, fixes, stagedDirect, volume, failedPlanes);
        if (!error.empty())
            return error;
        if (failedPlanes > 0)
            notes.push_back(Format("\"%s\": %lld planes of \"%s\" could not be read and were "
                                   "set to 0.",
                                   path.c_str(), static_cast<long long>(failedPlanes),
                                   name.c_str()));
    } else {
        std::vector<float> block;
        error = ReadScattered(p, fixes, block);
        if (error.empty())
            error = Rework(path, p, block, volume, notes);
        if (!error.empty())
            return error;
    }
    result.Bytes = static_cast<std::int64_t>(p.Original.Cells()) * 4;
    result.Notes.insert(result.Notes.end(), notes.begin(), notes.end());
    return {};
}

ExchangeResult ReadOpen(int nc, const std::string& path, const ClassicExtent* classic,
                        CData3D& volume, const NetcdfReadOptions& options)
{
    ExchangeResult result;
    try {
        std::string error = ReadVariable(nc, path, classic, volume, options, result);
        if (!error.empty())
            result.FailIf(Problem(path, error));
    } catch (const std::length_error&) {
        // A size taken from the file beyond what any block can hold: as good as no memory.
        result.FailIf(Problem(path, "there is not enough memory to read it"));
    } catch (const std::bad_alloc&) {
        result.FailIf(Problem(path, "there is not enough memory to read it"));
    }
    if (!result.Ok())
        result.Notes.clear();
    return result;
}

// Opens path for reading after its classic header (if any) was walked; the refusal otherwise.
std::string OpenChecked(const std::string& path, NcFile& f, ClassicExtent& classic, bool& isClassic)
{
    std::string error;
    auto raw = platform::OpenBinaryRead(path, &error);
    if (!raw)
        return error;
    error = CheckClassic(*raw, classic, isClassic);
    raw.reset();
    if (!error.empty())
        return error;
    const int rc = nc_open(path.c_str(), NC_NOWRITE, &f.id);
    if (rc != NC_NOERR) {
        f.id = -1;
        return nc_strerror(rc);
    }
    return {};
}

ExchangeResult Refused(const std::string& path, const std::string& what)
{
    ExchangeResult result;
    result.FailIf(Problem(path, what));
    return result;
}

} // namespace

ExchangeResult ReadNetcdfFile(const std::string& path, CData3D& volume,
                              const NetcdfReadOptions& options)
{
    ClassicExtent classic;
    bool isClassic = false;
    NcFile f;
    const std::string error = OpenChecked(path, f, classic, isClassic);
    if (!error.empty())
        return Refused(path, error);
    return ReadOpen(f.id, path, isClassic ? &classic : nullptr, volume, options);
}

ExchangeResult ReadNetcdfMemory(const std::string& name, const void* data, std::size_t size,
                                CData3D& volume, const NetcdfReadOptions& options)
{
    ClassicExtent classic;
    bool isClassic = false;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    platform::MemoryFile raw(std::vector<std::uint8_t>(bytes, bytes + size));
    std::string error = CheckClassic(raw, classic, isClassic);
    if (!error.empty())
        return Refused(name, error);
    NcFile f;
    // The library does not write through NC_NOWRITE; it only takes a non-const pointer.
    int rc = nc_open_mem(name.c_str(), NC_NOWRITE, size, const_cast<void*>(data), &f.id);
    if (rc != NC_NOERR) {
        f.id = -1;
        return Refused(name, nc_strerror(rc));
    }
    return ReadOpen(f.id, name, isClassic ? &classic : nullptr, volume, options);
}

NetcdfInspection InspectNetcdfFile(const std::string& path, const NetcdfReadOptions& options)
{
    NetcdfInspection out;
    ClassicExtent classic;
    bool isClassic = false;
    NcFile f;
    std::string error = OpenChecked(path, f, classic, isClassic);
    if (!error.empty()) {
        out.Error = Problem(path, error);
        return out;
    }
    try {
        out.Variables = NcCatalogue(f.id);
        ReadPlan p;
        std::string gridError;
        error = MakePlan(f.id, path, isClassic ? &classic : nullptr, options, p, gridError);
        if (!error.empty() || !gridError.empty()) {
            out.Error = error.empty() ? gridError : Problem(path, error);
            return out;
        }
        ValueFixes fixes;
        error = ReadValueFixes(p, fixes);
        if (!error.empty()) {
            out.Error = Problem(path, error);
            return out;
        }
        out.Variable = p.Var.Name;
        out.Axes = p.AxesText;
        out.Held = p.Held;
        out.Resampled = p.Resampled;
    } catch (const std::exception&) {
        out.Error = Problem(path, "there is not enough memory to read it");
    }
    return out;
}

std::vector<std::string> ListNetcdfVariables(const std::string& path)
{
    std::vector<std::string> names;
    ClassicExtent classic;
    bool isClassic = false;
    NcFile f;
    if (!OpenChecked(path, f, classic, isClassic).empty())
        return names;
    for (const NetcdfVariableInfo& v : NcCatalogue(f.id))
        if (v.Data)
            names.push_back(v.Name);
    return names;
}

// ---- Boxes read in place ----

struct NetcdfBoxes::State {
    NcFile file;
    ReadPlan plan;
    ValueFixes fixes;
};

NetcdfBoxes::NetcdfBoxes() = default;
NetcdfBoxes::~NetcdfBoxes() = default;

std::unique_ptr<NetcdfBoxes> NetcdfBoxes::Open(const std::string& path,
                                               const NetcdfReadOptions& options, CData3D& grid)
{
    auto boxes = std::unique_ptr<NetcdfBoxes>(new NetcdfBoxes);
    boxes->state = std::make_unique<State>();
    State& s = *boxes->state;
    ClassicExtent classic;
    bool isClassic = false;
    if (!OpenChecked(path, s.file, classic, isClassic).empty())
        return nullptr;
    try {
        std::string gridError;
        ReadPlan& p = s.plan;
        if (!MakePlan(s.file.id, path, isClassic ? &classic : nullptr, options, p, gridError, true)
                 .empty() ||
            !gridError.empty() || !p.Direct() ||
            !CheckClassicEnd(isClassic ? &classic : nullptr, p.Var.Name).empty() ||
            !CheckGeometry(path, p.Grid).empty() || !ReadValueFixes(p, s.fixes).empty())
            return nullptr;
        // compressed or chunked values are read whole, as the reader stages them
        int storage = NC_CHUNKED;
        std::vector<std::size_t> chunks(p.Dims.size());
        if (nc_inq_var_chunking(p.Var.Group, p.Var.Var, &storage, chunks.data()) != NC_NOERR ||
            storage != NC_CONTIGUOUS)
            return nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
    const ExchangeGrid& g = s.plan.Grid;
    grid.NX = static_cast<int>(g.N[0]), grid.NY = static_cast<int>(g.N[1]);
    grid.NZ = static_cast<int>(g.N[2]);
    ApplyGrid(grid, g);
    return boxes;
}

bool NetcdfBoxes::Read(const std::int64_t first[3], const std::int64_t count[3], const int every[3],
                       float* out) const
{
    const ReadPlan& p = state->plan;
    const std::size_t dims = p.Dims.size();
    std::vector<std::size_t> start(dims, 0), counts(dims, 1);
    std::vector<std::ptrdiff_t> stride(dims, 1);
    for (std::size_t k = 0; k < dims; ++k)
        if (p.Dims[k].Axis < 0)
            start[k] = p.Dims[k].Index;
    bool reversed = false;
    for (int a = 0; a < 3; ++a) {
        const AxisPlan& axis = p.Axes[a];
        const std::int64_t last = first[a] + (count[a] - 1) * every[a];
        // a reversed axis is read upwards in the file and turned below
        const std::int64_t from = axis.Reversed ? p.Grid.N[a] - 1 - last : first[a];
        reversed = reversed || (axis.Reversed && count[a] > 1);
        const auto k = static_cast<std::size_t>(axis.Dim);
        start[k] = static_cast<std::size_t>(from);
        counts[k] = static_cast<std::size_t>(count[a]);
        stride[k] = every[a];
    }
    const std::size_t n = static_cast<std::size_t>(count[0] * count[1] * count[2]);
    std::vector<double> scratch;
    const int rc =
        ReadBlock(p, state->fixes, start.data(), counts.data(), out, n, scratch, stride.data());
    if (rc != NC_NOERR && rc != NC_ERANGE) {
        std::fill(out, out + n, std::numeric_limits<float>::quiet_NaN());
        return false;
    }
    if (!reversed)
        return true;
    const std::int64_t nx = count[0], ny = count[1], nz = count[2];
    for (std::int64_t z = 0; z < nz; ++z)
        for (std::int64_t y = 0; y < ny; ++y) {
            const std::int64_t zz = p.Axes[2].Reversed ? nz - 1 - z : z;
            const std::int64_t yy = p.Axes[1].Reversed ? ny - 1 - y : y;
            if (zz * ny + yy < z * ny + y) // each pair of rows once
                continue;
            float* a = out + (z * ny + y) * nx;
            float* b = out + (zz * ny + yy) * nx;
            if (a != b)
                std::swap_ranges(a, a + nx, b);
            if (p.Axes[0].Reversed) {
                std::reverse(a, a + nx);
                if (a != b)
                    std::reverse(b, b + nx);
            }
        }
    return true;
}

std::vector<double> NetcdfBoxes::Nodes(int axis) const
{
    const AxisPlan& a = state->plan.Axes[axis];
    return a.Regular || a.Dim < 0 ? std::vector<double>() : a.Nodes;
}
