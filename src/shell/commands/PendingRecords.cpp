// The menu texts and status-bar help of the commands whose records other modules are writing
// (spectral, random media, files, volume and regional), so that menus, help and tests see every
// command now. Text and help only: with no Run, the view still runs these by its own switch.
// This file goes when those modules land; their records then carry the same texts.

#include "shell/CommandIds.h"
#include "shell/commands/Modules.h"

void AddPendingRecords(std::vector<CommandRecord>& records)
{
    const CommandRecord pending[] = {
        Described(ID_FORWARD_TRANSFORM, "Forward transform",
                  "Replaces the volume by its 3D Fourier transform, real and imaginary parts."),
        Described(ID_INVERSE_TRANSFORM, "Inverse transform",
                  "Replaces the spectrum by its inverse 3D Fourier transform."),
        Described(ID_AUTO_CORRELATION, "Auto correlation",
                  "Replaces the volume by its 3D auto-correlation, zero lag at the first cell."),
        Described(ID_FILE_IMPORT, "&Import...",
                  "Reads a NumPy, VTK, NetCDF or SEG-Y file into the volume."),
        Described(ID_FILE_EXPORT, "Ex&port...",
                  "Writes the volume as a NumPy, VTK, NetCDF or SEG-Y file."),
        Described(ID_OPEN_BINARY_NO_HEADER, "Open binary file(no header)",
                  "Reads a file of bare float32 values after asking for NX, NY and NZ."),
        Described(ID_FD_VELOCITY_MODEL, "Velocity model (binary file, with header)",
                  "Reads one component of a finite-difference 3D model file."),
        Described(ID_TEST_DATA, "Test data",
                  "Replaces the volume by 100 cubed cells whose value is z times y."),
        Described(ID_OPEN_AFT, "Open aft file",
                  "Reads a tomography result (records of i, j, k and value) into a grid of the "
                  "size you enter."),
        Described(
            ID_FD_APPEND_ALL, "Append all files",
            "Reads one component of every file of a numbered FD series side by side along X."),
        Described(ID_EXTRACT_2D_SLICE, "Extract 2D slice",
                  "Cuts the YZ section at one X position of an FD series into \"FD2D_model.fd2\"."),
        Described(ID_READ_STRETCH_INFO, "Read stretch information",
                  "Switches whether FD model files are read with a layer-thickness block after the "
                  "header."),
        Described(ID_STRETCH_Z, "Stretch Z direction",
                  "Switches between equal and stretched row heights on vertical sections."),
        Described(
            ID_SETUP_STRETCH, "Setup stretch",
            "Sets the cell counts and height factors of the Z-stretch areas from the top down."),
        Described(ID_OPEN_VELOCITY_MODEL_FILE, "Open velocity model file",
                  "Loads the Aichi layered model and draws its layer tops over vertical sections."),
        Described(ID_EXTRACT_1D_MODEL, "Extract 1D model",
                  "Writes a layered 1D model for each station of a station list from "
                  "\"HalvoBinary.dat\"."),
        Described(ID_CALCULATING_AVS, "Calculating AVS",
                  "Writes the map of travel-time average S-wave velocity down to a depth of 8000 "
                  "(Z unit) to \"avs.dat\"."),
        Described(ID_OPEN_JAPAN_MAP, "Open Japan map", "Not available in this version.")};
    records.insert(records.end(), std::begin(pending), std::end(pending));
}
