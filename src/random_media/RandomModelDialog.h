#pragma once
// The settings of the random heterogeneous model commands and their dialog
// "Random heterogeneous model(3D) ", as a form record.

#include <cstdint>
#include <string>

namespace platform {
class Form;
}

// What the FD model export does with cells whose velocity or density would be 0 or below.
enum class NonPositiveCells {
    Refuse, // write nothing and say how many (the window always refuses)
    Clip    // write them at a small positive floor (ModelCells.h) and say how many
};

// The model settings as the computation uses them, kept in the profile section "General" under
// the keys "VonKarman_*". Correlation distances and steps share the axis unit (metres).
struct RandomModelSettings {
    float ax = 5;        // correlation distance along X
    float ay = 5;        // correlation distance along Y
    float az = 5;        // correlation distance along Z
    float e = 0.1f;      // standard deviation as a fraction (the dialog shows percent)
    float h = 0.5f;      // Hurst number
    int randomNoise = 0; // 1 seeds the generator from the clock
    int correlationType =
        2;                // correlation type 0..4 (CorrelationTypeValue), -1 when none was chosen
    float angle = 0;      // rotation between X and Z, degrees
    int modelSize = 1;    // size index: 1 = 256, 2 = 512, 3 custom, anything else 128 cells per axis
    // the custom size's cells, any from 2 (synthesised on a padded grid and cropped)
    int customNX = 300, customNY = 200, customNZ = 100;
    float vp = 1730;      // background P-wave velocity, m/s
    float vs = 440;       // background S-wave velocity, m/s
    float density = 1900; // background density, kg/m^3
    // Seed of the noise when bRandomNoise is 0; neither in the dialog nor in the profile: only
    // the command line chooses another than 10.
    std::uint32_t seed = 10;
    // Neither in the dialog nor in the profile either: only the command line clips.
    NonPositiveCells nonPositive = NonPositiveCells::Refuse;
};

// The size index of the custom size, and the most cells it takes per axis.
inline constexpr int CustomSizeIndex = 3;
inline constexpr int MaxCustomCells = 16384;

// Reads the keys; a missing key keeps the value passed in.
void ReadRandomModelSettings(RandomModelSettings& settings);
// Writes the keys in the order ax, ay, az, e, h, bRandomNoise, iFunction, angle, model size, vp,
// vs, density, then the custom size's NX, NY, NZ.
void WriteRandomModelSettings(const RandomModelSettings& settings);

// Cells per axis of a size index: 1 gives 256, 2 gives 512, every other index 128.
int ModelCellCount(int sizeIndex);

// The dialog record: the settings with e in percent.
struct CDlgRandomModel3D {
    int correlationType = 2;
    float ax = 5, ay = 5, az = 5;
    float ePercent = 10;
    float h = 0.5f;
    float angle = 0;
    int randomNoise = 0;
    int modelSize = 1;
    int customNX = 300, customNY = 200, customNZ = 100;
    float vp = 1730, vs = 440, density = 1900;

    void Describe(platform::Form& form);
    void From(const RandomModelSettings& settings);
    // The confirmed values; a radio group whose value is no button's index reads back as -1.
    RandomModelSettings Confirmed() const;
    // The first value no model can have, named by its label (RandomModelLimits.h).
    std::string Refusal() const;
};

// The dialog's caption, with its trailing blank.
inline constexpr const char* RandomModelDialogCaption = "Random heterogeneous model(3D) ";
