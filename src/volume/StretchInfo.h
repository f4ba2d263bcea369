#pragma once
// Z-axis stretch: the Z cells grouped into at most five consecutive areas, every row of area i
// drawn Stretch[i] times as high as an unstretched row on vertical sections.

#include "volume/Outcome.h"

#include <string>
#include <vector>

namespace platform {
class BinaryFile;
class Form;
} // namespace platform

class StretchInfo {
public:
    static constexpr int MaxAreas = 5;
    // Range of a row-height factor taken from the profile.
    static constexpr float MinFactor = 0.01f;
    static constexpr float MaxFactor = 100.0f;

    StretchInfo() = default;

    // Defaults, then the profile keys "StretchOn", "NArea", "Boundary0".."Boundary4" (int) and
    // "Stretch0".."Stretch4" (float, "%f" text); a profile NArea outside 1..5 is clamped, a
    // StretchOn other than 0 or 1, a negative Boundary or a factor outside MinFactor..MaxFactor
    // keeps its default.
    void LoadStretchSettings();
    void SaveStretchSettings() const;

    // Trailer block: int32 NArea, then NArea pairs (int32 Boundary, float32 Stretch). Returns 0
    // on a short read or a negative NArea, leaving the record as it was; NArea 0 is an empty
    // table that leaves the record as it was; more than five areas are read whole and the ones
    // beyond the fifth are merged into it.
    int ReadStretchBlock(platform::BinaryFile& file);
    // Returns false when a write failed.
    bool WriteStretchBlock(platform::BinaryFile& file) const;
    // As above for a volume of nz Z cells, except that the block last read from a volume file
    // is written again byte for byte while the record and nz are what that file's load left:
    // a document opened and saved without a change keeps its bytes, also where the record
    // could not hold the block as it was (more than five areas, cells beyond NZ, no areas).
    bool WriteStretchBlock(platform::BinaryFile& file, int nz) const;
    // Marks the block just read as the loaded file's, with the record as the load left it for
    // a volume of nz Z cells (the file's own NZ).
    void RememberStoredBlock(int nz);

    // FD model thickness block: int32 flag, then count float32 thicknesses, run-length encoded
    // into areas whose factor is thickness / cellSize. Returns 1 when read; the caller then
    // sets StretchOn. Runs beyond the fifth are merged into the fifth area.
    int ReadLayerThickness(platform::BinaryFile& file, int count, float cellSize);

    // Cuts the areas so that they end at total cells (the confirmed NZ).
    void TruncateAreas(int total);

    // Total drawn height of the areas for an unstretched row height.
    float StretchedHeight(float rowHeight) const;

    // NArea limited to the slots that exist.
    int AreaCount() const;

    void Reset();

    int StretchOn = 0;
    int NArea = 1;
    int Boundary[MaxAreas] = {1000, 0, 0, 0, 0}; // Z cells per area, from Z index 0 downward
    float Stretch[MaxAreas] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f}; // row-height factor per area
    std::vector<float> LayerThickness; // last FD thickness column read, one per Z layer

private:
    bool IsAsLoaded(int nz) const;

    // The stretch block of the last volume file read, as its bytes, and the record and NZ its
    // load ended with (StoredNZ -1: none).
    std::vector<unsigned char> StoredBytes;
    int StoredNZ = -1;
    int StoredNArea = 0;
    int StoredBoundary[MaxAreas] = {};
    float StoredStretch[MaxAreas] = {};
};

// "Set Z axis stretch": four rows (areas 0..3) of a real factor and an integer cell count,
// without labels. NArea, Boundary4 and Stretch4 are not shown.
struct CDlgStretch {
    float Stretch[4] = {};
    int Boundary[4] = {};

    void Describe(platform::Form& form);
    // Cells 0 or more; factors within MinFactor .. MaxFactor, the range the profile keeps, so
    // that what is confirmed here is what the next run reads back.
    std::string Refusal() const;
};

class CData3D;

// A stretched row of factor f is f x StepX thick: a factor is a thickness over the horizontal
// cell size, as FD thickness blocks (ReadLayerThickness with StepX) and volume files hold it.
// Over an unstretched row of StepZ that is f x StretchRowScale(volume) rows. Where StepX and StepZ
// are no lengths of one kind (degrees against km) or not positive numbers, a factor counts in
// unstretched rows: the scale is 1, as it is exactly for equal steps.
double StretchRowScale(const CData3D& volume);
// Thickness of a stretched row of factor, in the Z unit (float32: StepX x factor where X and Z
// share their unit).
float StretchedRowThickness(const CData3D& volume, float factor);

// "Stretch Z direction": toggles StretchOn; the outcome asks for a repaint.
Outcome RunStretchZDirection(CData3D& volume);
// Check mark of "Stretch Z direction".
bool IsStretchZDirectionChecked(const CData3D& volume);
// "Setup stretch": the dialog "Set Z axis stretch" is the options, filled from the volume's
// record; Run stores the eight values, sets the areas in use and asks for a repaint.
using SetupStretchOptions = CDlgStretch;
SetupStretchOptions StretchOptionsOf(const CData3D& volume);
Outcome RunSetupStretch(CData3D& volume, const SetupStretchOptions& options);
// "Read stretch information": toggles bReadStretchInfo and writes it to the profile at once.
Outcome RunReadStretchInformation(CData3D& volume);
bool IsReadStretchInformationChecked(const CData3D& volume);
