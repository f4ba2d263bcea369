/*
 * Holds a volume grid's values and auxiliary values as 3D tensors, each with a held flag and the
 * extents it was allocated with, which its release needs. Lent values are marked separately and
 * are dropped rather than freed. Allocate starts a new grid, so it also clears Source and the
 * value names; a caller that must keep them, such as CopyFrom, saves them first and restores them
 * after. The plane methods turn a plane kind and index into counts, geometry, coordinates and
 * labels, and Plane builds the one accessor that reads cells. theVolume gives the single instance,
 * created on first use.
 */
#include "volume/Data3D.h"

#include "numeric/Allocation.h"
#include "plot/Settings.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

CData3D::CData3D() : Stretch(std::make_unique<StretchInfo>())
{
    ReadSettingInt("bReadStretchInfo", bReadStretchInfo, 0, 1);
    Stretch->LoadStretchSettings();
}

CData3D::~CData3D()
{
    // Release drops lent values without freeing them; both calls do nothing when no tensor is
    // held.
    Release();
    ReleaseAux();
}

namespace {

// The values and the auxiliary values are held alike: a tensor, the extents it was allocated
// with (which its release needs) and a flag saying whether it is held.
void ReleaseHeld(float***& tensor, int& held, int nx, int ny, int nz)
{
    if (held) {
        FreeTensor3(tensor, 0, nz, 0, ny, 0, nx);
        tensor = nullptr;
        held = 0;
    }
}

float*** AllocateHeld(float***& tensor, int& held, int& heldNX, int& heldNY, int& heldNZ, int nx,
                      int ny, int nz)
{
    // The old tensor is freed with its own recorded extents before the new one is made, so a
    // resize never frees with the wrong bounds. Bounds 0..n give each dimension one spare element:
    // nx = 100 gives rows of 101 floats.
    ReleaseHeld(tensor, held, heldNX, heldNY, heldNZ);
    tensor = f3tensor(0, nz, 0, ny, 0, nx);
    heldNX = nx;
    heldNY = ny;
    heldNZ = nz;
    held = 1;
    return tensor;
}

} // namespace

float*** CData3D::Allocate(int nx, int ny, int nz)
{
    // Lent rows must be dropped first: otherwise AllocateHeld would see valuesAllocated set and
    // free a block this volume does not own.
    ForgetSource();
    ForgetLentValues();
    return AllocateHeld(Values, valuesAllocated, allocNX, allocNY, allocNZ, nx, ny, nz);
}

void CData3D::Release()
{
    // As in Allocate, lent rows are dropped before ReleaseHeld so that they are never freed here.
    ForgetLentValues();
    ReleaseHeld(Values, valuesAllocated, allocNX, allocNY, allocNZ);
}

void CData3D::LendValues(float*** rows, int nx, int ny, int nz)
{
    // Release frees an owned tensor or drops earlier lent rows. Setting valuesAllocated and the
    // allocated extents to the lent ones then makes HasReadableData true for these rows.
    Release();
    ForgetSource();
    Values = rows;
    valuesAllocated = 1, valuesLent = 1;
    allocNX = NX = nx, allocNY = NY = ny, allocNZ = NZ = nz;
}

void CData3D::ForgetLentValues()
{
    if (!valuesLent)
        return;
    Values = nullptr;
    valuesAllocated = valuesLent = 0;
    allocNX = allocNY = allocNZ = 0;
}

float*** CData3D::AllocateAux(int nx, int ny, int nz)
{
    return AllocateHeld(AuxValues, auxAllocated, auxNX, auxNY, auxNZ, nx, ny, nz);
}

void CData3D::ReleaseAux()
{
    ReleaseHeld(AuxValues, auxAllocated, auxNX, auxNY, auxNZ);
}

int CData3D::IsAllocated(int which) const
{
    // Any value other than 1, such as 0 or 2, asks about the auxiliary tensor.
    return which == 1 ? valuesAllocated : auxAllocated;
}

bool CData3D::ExtentsFitAllocation() const
{
    // A volume with an extent below 1 has no cells to read, so it fits even when nothing is
    // allocated.
    if (!HasData())
        return true;
    return valuesAllocated && NX <= allocNX && NY <= allocNY && NZ <= allocNZ;
}

void CData3D::ForgetSource()
{
    Source = GridSource();
    ValueName.clear();
    ValueUnit.clear();
    ValueLongName.clear();
}

void CData3D::CopyFrom(const CData3D& other)
{
    NX = other.NX;
    NY = other.NY;
    NZ = other.NZ;
    // Allocate clears Source and the value names, so they are saved here and put back afterwards.
    // The extents are set before Allocate because Allocate does not set them.
    const GridSource source = Source;
    std::string names[3] = {ValueName, ValueUnit, ValueLongName};
    Allocate(NX, NY, NZ);
    Source = source;
    ValueName = std::move(names[0]), ValueUnit = std::move(names[1]);
    ValueLongName = std::move(names[2]);
    CopyCells(other.Values, Values, NX, NY, NZ);
}

void CData3D::SwapValues(CData3D& other)
{
    // The flags and allocated extents travel with the pointer, so each object later frees its
    // tensor with the bounds it was allocated with.
    std::swap(NX, other.NX), std::swap(NY, other.NY), std::swap(NZ, other.NZ);
    std::swap(Values, other.Values);
    std::swap(valuesAllocated, other.valuesAllocated);
    std::swap(valuesLent, other.valuesLent);
    std::swap(allocNX, other.allocNX), std::swap(allocNY, other.allocNY);
    std::swap(allocNZ, other.allocNZ);
}

void CopyCells(float*** from, float*** to, int nx, int ny, int nz)
{
    // whole planes to each thread: a copy runs at memory speed only with both cores on it
#pragma omp parallel for schedule(static)
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            std::memcpy(to[z][y], from[z][y], static_cast<std::size_t>(nx) * sizeof(float));
}

void CData3D::GetMinMax(float& min, float& max) const
{
    // Branch-free per row so the compiler vectorises it. Only finite values count: a NaN fails
    // every comparison, -inf is kept out of the minimum and +inf out of the maximum, and neither
    // can pass the bound it starts at. A finite value was seen exactly when lo <= hi at the end.
    // Minimum and maximum are exact, so splitting the planes over threads changes nothing.
    constexpr float inf = std::numeric_limits<float>::infinity();
    // For example, the cells {NaN, 3, -inf, 7} give lo 3 and hi 7. With only NaNs, lo stays +inf
    // and hi stays -inf, so lo > hi.
    float lo = inf;
    float hi = -inf;
    const int nx = NX, ny = NY, nz = NZ;
    float*** values = Values;
#pragma omp parallel for reduction(min : lo) reduction(max : hi) schedule(static)
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y) {
            const float* row = values[z][y];
            // Each row starts from the thread's running bounds, so its result replaces them
            // directly with no second comparison.
            float rowLo = lo, rowHi = hi;
            for (int x = 0; x < nx; ++x) {
                float v = row[x];
                rowLo = v < rowLo && v != -inf ? v : rowLo;
                rowHi = v > rowHi && v != inf ? v : rowHi;
            }
            lo = rowLo;
            hi = rowHi;
        }
    bool any = lo <= hi;
    min = any ? lo : 1.0e8f;
    max = any ? hi : -1.0e8f;
}

int CData3D::GetPlaneCount(int kind) const
{
    switch (kind) {
    case PlaneZ:
        return NZ;
    case PlaneY:
        return NY;
    case PlaneX:
        return NX;
    default:
        return 0;
    }
}

void CData3D::GetPlaneGeometry(int kind, int& columns, int& rows, float& columnStep,
                               float& rowStep) const
{
    switch (kind) {
    case PlaneZ:
        // An unknown kind leaves every output unchanged, so callers must start them with values of
        // their own.
        columns = NY, rows = NX, columnStep = StepY, rowStep = StepX;
        break;
    case PlaneY:
        columns = NX, rows = NZ, columnStep = StepX, rowStep = StepZ;
        break;
    case PlaneX:
        columns = NY, rows = NZ, columnStep = StepY, rowStep = StepZ;
        break;
    default:
        break;
    }
}

PlaneAccessor CData3D::Plane(int kind, int planeIndex) const
{
    // Any ZAxisDown other than 0 counts as "down", as on the picture.
    const int layer = kind == PlaneZ && ZAxisDown == 0 ? NZ - 1 - planeIndex : planeIndex;
    return PlaneAccessor{Values, kind, layer, NX - 1};
}

float CData3D::GetPlaneValue(int kind, int planeIndex, int column, int row) const
{
    return Plane(kind, planeIndex)(column, row);
}

float CData3D::GetPlaneCoordinate(int kind, int i) const
{
    switch (kind) {
    case PlaneZ:
        // For example, i = 3, StepZ = 2 and StartZ = 10 give 16.
        return static_cast<float>(i) * StepZ + StartZ;
    case PlaneY:
        return static_cast<float>(i) * StepY + StartY;
    case PlaneX:
        return static_cast<float>(i) * StepX + StartX;
    default:
        return 0;
    }
}

void CData3D::GetAxisLabels(int kind, float& horizontalStart, float& verticalStart,
                            std::string& horizontalLabel, std::string& verticalLabel) const
{
    auto label = [](const std::string& title, const std::string& unit) {
        // The parentheses are added even for an empty unit, giving "X ()".
        return title + " (" + unit + ")";
    };
    switch (kind) {
    case PlaneZ:
        horizontalStart = StartY, verticalStart = StartX;
        horizontalLabel = label(TitleY, UnitY), verticalLabel = label(TitleX, UnitX);
        break;
    case PlaneY:
        horizontalStart = StartX, verticalStart = StartZ;
        horizontalLabel = label(TitleX, UnitX), verticalLabel = label(TitleZ, UnitZ);
        break;
    case PlaneX:
        horizontalStart = StartY, verticalStart = StartZ;
        horizontalLabel = label(TitleY, UnitY), verticalLabel = label(TitleZ, UnitZ);
        break;
    default:
        break;
    }
}

void CData3D::GetAxisFormat(int kind, int& horizontalIsDate, int& verticalIsDate) const
{
    // Only columns along X can be dates: that is the XZ plane under DataType 2, whose X axis
    // SetPhaseVelocityVsDatetime titles "Datetime".
    horizontalIsDate = (kind == PlaneY && DataType == 2) ? 1 : 0;
    verticalIsDate = 0;
}

namespace {

// The presentation of a stack of phase-velocity images: frequency planes, velocity rows.
void SetPhaseVelocityAxes(CData3D& v, int dataType, const char* titleX, const char* unitX)
{
    v.DataType = dataType;
    v.FixedScale = 0;
    v.TitleX = titleX, v.UnitX = unitX;
    v.TitleY = "Frequency", v.UnitY = "Hz";
    v.TitleZ = "Phase velocity", v.UnitZ = "m/sec";
    v.ZAxisDown = 0;
    v.DrawColourScale = 0;
}

} // namespace

void CData3D::SetPhaseVelocityVsDistance()
{
    SetPhaseVelocityAxes(*this, 1, "Distance", "m");
}

void CData3D::SetPhaseVelocityVsDatetime()
{
    SetPhaseVelocityAxes(*this, 2, "Datetime", "Day");
}

void CData3D::FillTestData()
{
    // The extents are set here because Allocate does not set them. Every x holds z * y, so the row
    // z = 3, y = 4 is all 12.
    NX = NY = NZ = 100;
    Allocate(100, 100, 100);
    for (int z = 0; z < NZ; ++z)
        for (int y = 0; y < NY; ++y)
            for (int x = 0; x < NX; ++x)
                Values[z][y][x] = static_cast<float>(z * y);
}

void CData3D::FillImpulse(int n)
{
    AllocateCube(n);
    for (int z = 0; z < NZ; ++z)
        for (int y = 0; y < NY; ++y)
            for (int x = 0; x < NX; ++x)
                Values[z][y][x] = 0.0f;
    // For n = 8 the single 1 sits at [2][2][2]. For n = 0 a tensor is still allocated, but no cell
    // is written.
    if (n > 0)
        Values[NZ / 4][NY / 4][NX / 4] = 1.0f;
}

void CData3D::AllocateCube(int n)
{
    NX = NY = NZ = n;
    Allocate(n, n, n);
}

CData3DEx& theVolume()
{
    // A function-local static is built on the first call, and C++ makes that initialisation
    // thread-safe.
    static CData3DEx volume;
    return volume;
}
