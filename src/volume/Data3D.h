#pragma once
// The volume grid: NX x NY x NZ single-precision values with cell sizes, start coordinates,
// titles and units per axis, and the plane choice on screen.
//
// Values is indexed [z][y][x], x fastest: Values[z][y] is a contiguous row of NX floats and the
// whole grid is one block. The allocation has one spare element in every dimension
// (x 0..nx, y 0..ny, z 0..nz for allocated extents nx, ny, nz). NX, NY, NZ (the extents in use)
// never exceed the allocated extents while anything reads Values.

#include "volume/StretchInfo.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class BinaryFile;
}

// Plane families on screen.
enum PlaneKindValue : int {
    PlaneZ = 0, // XY section at one Z index; columns along Y, rows along X
    PlaneY = 1, // XZ section at one Y index; columns along X, rows along Z
    PlaneX = 2, // YZ section at one X index; columns along Y, rows along Z
};

// Read access to the cells of one plane, column by column and row by row as the picture shows
// them: row 0 is the top row. An XY plane puts the largest X at the top and Y along the columns,
// its Z layer counted from the far end when ZAxisDown is 0; XZ and YZ planes put Z index 0 at
// the top. The owner checks the plane index and the extents before reading.
struct PlaneAccessor {
    float*** values = nullptr; // [z][y][x] of the volume
    int kind = PlaneZ;
    int index = 0;  // Z layer (XY), Y index (XZ) or X index (YZ)
    int lastX = -1; // NX - 1: an XY plane's row 0 is the largest X

    float operator()(int column, int row) const
    {
        switch (kind) {
        case PlaneZ:
            return values[index][column][lastX - row];
        case PlaneY:
            return values[row][index][column];
        case PlaneX:
            return values[row][column][index];
        default:
            return 0;
        }
    }
};

// What an import learnt about a file's grid beyond cell sizes and starts. Kept in memory only
// (the volume file's format does not change), so that an export to the same format writes it
// back; a new grid forgets it (Allocate resets it, CopyFrom keeps this volume's).
struct GridSource {
    // SEG-Y: the survey's place on the map. The centre of cell (x, y) lies at
    //   (OriginX, OriginY) + x StepX ax + y StepY ay   (map coordinates, survey units)
    // with ax the unit vector at Azimuth and ay 90 degrees anticlockwise of it on the map
    // (clockwise when Mirrored), so an unrotated grid has Azimuth 90: X east, Y north.
    int Georeferenced = 0;           // 1: the four fields below hold the survey's place
    double OriginX = 0, OriginY = 0; // map coordinates of cell (0, 0)'s centre
    double Azimuth = 90;             // of the +X axis, degrees clockwise from map north
    int Mirrored = 0;
    // SEG-Y: the line numbers of index 0 along Y (inlines) and X (crosslines), and their change
    // per index.
    int FirstInline = 1, InlineStep = 1;
    int FirstCrossline = 1, CrosslineStep = 1;
    // VTK: 1 when the values were cell data, which an export writes back as cell data; 0 point
    // data or any other source.
    int CellData = 0;
};

class CData3D {
public:
    CData3D();
    ~CData3D(); // not virtual: volumes are never deleted through a base pointer
    CData3D(const CData3D&) = delete;
    CData3D& operator=(const CData3D&) = delete;

    // First virtual operation; returns 0.
    virtual int Validate() { return 0; }
    // Reads a volume file at path; returns the bytes read by the header-and-values step
    // (64-bit: a volume of 1024 cells per side is 4 GiB).
    virtual std::int64_t ReadVolumeFile(const std::string& path, int readTrailer) { return 0; }

    // A new grid: also forgets Source and the value names.
    float*** Allocate(int nx, int ny, int nz);
    void Release();
    float*** AllocateAux(int nx, int ny, int nz);
    void ReleaseAux();
    // Values made of rows into a block the volume does not own (a script's array handed in to be
    // written or drawn): rows[z][y] points at NX floats. Allocate and Release forget them without
    // freeing; the block must outlive the volume's use of it. Nothing may read into lent rows:
    // their stride need not have the allocation's spare element.
    void LendValues(float*** rows, int nx, int ny, int nz);
    bool ValuesLent() const { return valuesLent != 0; }
    // which = 1: values allocated; otherwise aux allocated.
    int IsAllocated(int which) const;
    // Extents of the last Allocate / AllocateAux (0 when none).
    int AllocatedNX() const { return allocNX; }
    int AllocatedNY() const { return allocNY; }
    int AllocatedNZ() const { return allocNZ; }
    int AuxAllocatedNX() const { return auxNX; }
    int AuxAllocatedNY() const { return auxNY; }
    int AuxAllocatedNZ() const { return auxNZ; }
    // True when the extents in use fit the allocation (or a volume without cells).
    bool ExtentsFitAllocation() const;
    // The volume holds cells: every extent in use is at least 1. Whether they can be read is
    // HasReadableData's question.
    bool HasData() const { return NX >= 1 && NY >= 1 && NZ >= 1; }
    // The volume holds cells that can be read: its extents in use lie within an allocation.
    bool HasReadableData() const { return HasData() && ExtentsFitAllocation(); }
    // No extent at all: NX, NY and NZ are all 0 (the state the model-creating commands need).
    bool IsEmpty() const { return NX == 0 && NY == 0 && NZ == 0; }

    // Copies the extents and values only; steps, starts, titles, units, data type, stretch,
    // Source, the value names and AuxValues keep this object's.
    void CopyFrom(const CData3D& other);
    // Exchanges the extents and the values' allocation with other, without copying a cell; the
    // rest of both objects stays as it was.
    void SwapValues(CData3D& other);
    // Smallest and largest finite value of the cells in use (NaN and infinities ignored); 1.0e8
    // and -1.0e8 when the volume has no cell with a finite value.
    void GetMinMax(float& min, float& max) const;
    float GetValue(int x, int y, int z) const { return Values[z][y][x]; }

    int GetPlaneCount(int kind) const;
    void GetPlaneGeometry(int kind, int& columns, int& rows, float& columnStep,
                          float& rowStep) const;
    // The one accessor of plane cells; GetPlaneValue reads one cell through it.
    PlaneAccessor Plane(int kind, int planeIndex) const;
    float GetPlaneValue(int kind, int planeIndex, int column, int row) const;
    float GetPlaneCoordinate(int kind, int i) const;
    void GetAxisLabels(int kind, float& horizontalStart, float& verticalStart,
                       std::string& horizontalLabel, std::string& verticalLabel) const;
    void GetAxisFormat(int kind, int& horizontalIsDate, int& verticalIsDate) const;

    void SetPhaseVelocityVsDistance();
    void SetPhaseVelocityVsDatetime();
    void FillTestData();
    void FillImpulse(int n);
    void AllocateCube(int n);

    // File formats (VolumeFile.cpp, helpers in VolumeFile.h). Byte counts are 64-bit. A refused
    // file is reported through the Ui and leaves the volume as it was.
    // refused, when given, tells a refused file (volume untouched) from one that was read.
    std::int64_t ReadVolume(platform::BinaryFile& file, int readTrailer,
                            const CData3D* appendSource, bool* refused = nullptr);
    // False when a write failed or the extents in use exceed the allocation.
    bool WriteVolume(platform::BinaryFile& file) const;
    std::int64_t ReadRawValues(const std::string& path);
    std::int64_t ReadFDModel(const std::string& path, int component, int xOffset, int fileCount);

    int HeaderVersion = 0;
    int SizeOffset = 20;
    int DataOffset = 44;
    int DataType = 0;   // 0 "Default", 1 phase velocity vs. distance, 2 phase velocity vs. datetime
    int FixedScale = 1; // 1: drawn at the map scale; 0: fitted to the window
    int Dimensions = 3;
    int NX = 0, NY = 0, NZ = 0;
    float StepX = 1.0f, StepY = 1.0f, StepZ = 1.0f; // cell sizes, axis units
    float StartX = 0, StartY = 0, StartZ = 0;       // coordinate of index 0, axis units
    float ShiftX = 0, ShiftY = 0, ShiftZ = 0;       // axis label shifts ("Axis setup")
    float*** Values = nullptr;                      // [z][y][x]
    float*** AuxValues = nullptr;                   // imaginary parts for the spectral commands
    int PlaneIndex = 0;
    int PlaneKind = PlaneZ;
    std::unique_ptr<StretchInfo> Stretch;
    std::int32_t ReservedWords[3] = {0, 0, 0};
    int IsSpectrum = 0;
    int bReadStretchInfo = 1;
    std::string TitleX = "X", UnitX = "m";
    std::string TitleY = "Y", UnitY = "m";
    std::string TitleZ = "Z", UnitZ = "m";
    // What the values are, as the exchange file named them (NetCDF variable name with its group
    // path, units, long_name); empty when unknown. Kept in memory and in the exchange formats
    // only: the volume file has no place for them.
    std::string ValueName, ValueUnit, ValueLongName;
    int ZAxisDown = 1;
    int DrawColourScale = 1;
    GridSource Source;
    // Forgets Source and the value names: the grid is no longer the file's.
    void ForgetSource();

private:
    int valuesAllocated = 0;
    int valuesLent = 0; // 1: Values are LendValues' rows, not freed here
    void ForgetLentValues();
    int auxAllocated = 0;
    int allocNX = 0, allocNY = 0, allocNZ = 0;
    int auxNX = 0, auxNY = 0, auxNZ = 0;
};

// Copies nx x ny x nz cells [z][y][x] between two tensors, planes split over the threads.
void CopyCells(float*** from, float*** to, int nx, int ny, int nz);

class CData3DEx : public CData3D {
public:
    // Opens path, reads it with ReadVolume (no append source), closes it.
    std::int64_t ReadVolumeFile(const std::string& path, int readTrailer) override;
};

// The current volume, created on first use (after main installed the platform services, since
// its constructor reads the profile) and never replaced.
CData3DEx& theVolume();
