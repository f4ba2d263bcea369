#pragma once
// The exchange formats (NumPy .npy, VTK .vti, NetCDF, SEG-Y), each registered once: its id,
// names, extensions, how its content is recognised, how it is read and written, and the
// questions its import and export ask (an Options record each, shown as a dialog by the window
// and filled from flags by kalder-cli). File > Import.../Export... and kalder-cli's --from,
// --to, convert and info all go through this table.
//
// Reads and writes return an Outcome: Failed with the message naming the file (the volume or the
// target file left as it was), else Done with the notes worth telling, joined in one note.

#include "exchange/ExchangeVolume.h"
#include "exchange/NetcdfFile.h"
#include "volume/Outcome.h"

#include <string>
#include <vector>

namespace platform {
class Form;
class OptionFlags;
} // namespace platform

// "Export": which format (0 NumPy, 1 VTK ImageData, 2 NetCDF, 3 SEG-Y; ExchangeFormat order).
struct CDlgExchangeFormat {
    int Format = 0;
    void Describe(platform::Form& form);
};

// "NumPy import": cell sizes and starts, which a .npy file cannot hold; filled from the sidecar
// "<name>.npy.json" when there is one.
struct CDlgImportNpy {
    float StepX = 1.0f, StepY = 1.0f, StepZ = 1.0f;
    float StartX = 0, StartY = 0, StartZ = 0;
    void Describe(platform::Form& form);
    std::string Refusal() const; // steps finite and > 0
};

// "VTK import": the data array to read (empty for the active scalars, else the first array of
// one component) and the component of an array of several.
struct CDlgImportVti {
    std::string ArrayName;
    int Component = -1; // -1: the array must have one component
    void Describe(platform::Form& form);
    std::string Refusal() const; // component -1 or more
};

// "NetCDF import": the variable to read; the file's data variables are listed above the field.
struct CDlgImportNetcdf {
    std::string VariableName;
    std::string Available; // "Data variables: vs, /model/vp" (read-only prompt)
    void Describe(platform::Form& form);
};

// "NetCDF index": the index to read along each dimension beyond three (a time, an ensemble
// member); one field "Index along <dimension>" each, from 0.
struct CDlgNetcdfIndex {
    std::string Variable;
    int Dimensions = 0; // of the variable
    std::vector<std::string> Names;
    std::vector<long long> Lengths;
    std::vector<int> Index;
    void Describe(platform::Form& form);
};

// "NetCDF resample": the step of the regular axis each irregular axis is resampled onto; one field
// "Step along <dimension>" each (axis units), filled with the default step.
struct CDlgNetcdfResample {
    std::vector<std::string> Names;
    std::vector<std::string> Descriptions; // the file's nodes, one line per axis
    std::vector<double> Step;
    void Describe(platform::Form& form);
};

// "SEG-Y import": where the line numbers are, one offset of a pre-stack file, what the samples
// run along, and spacings for headers without coordinates.
struct CDlgImportSegy {
    int InlineByte = 189, CrosslineByte = 193;
    int OneOffset = 0; // 1: read only the traces of Offset (bytes 37-40)
    int Offset = 0;
    int Domain = 0; // SampleDomain: 0 as the file says, 1 time, 2 depth
    float StepX = 1.0f, StepY = 1.0f, StepZ = 1.0f;
    void Describe(platform::Form& form);
    std::string Refusal() const; // byte positions 1 to 240, steps finite and > 0
};

// "VTK export".
struct CDlgExportVti {
    int Compress = 0; // 1: zlib-compressed blocks
    void Describe(platform::Form& form);
    void Flags(platform::OptionFlags& flags);
};

// "NetCDF export": the data variable's name and CF attributes, and the deflate level. Filled from
// the volume's value name, units and long name when a file gave them.
struct CDlgExportNetcdf {
    std::string VariableName = "values";
    std::string LongName = "values";
    std::string Units = "1";
    int DeflateLevel = 0; // 0 none, 1..9 zlib
    void Describe(platform::Form& form);
    std::string Refusal() const;
    void Flags(platform::OptionFlags& flags);
};

// "SEG-Y export": the numbers of the first inline (Y index 0) and crossline (X index 0), filled
// from the volume's survey, and what the samples run along, filled from its Z unit.
struct CDlgExportSegy {
    int FirstInline = 1, FirstCrossline = 1;
    int Depth = 0; // 0 time, 1 depth
    void Describe(platform::Form& form);
    void Flags(platform::OptionFlags& flags);
};

// What an import is asked, one record per format; a read uses the record of its format.
struct ImportOptions {
    CDlgImportNpy Npy;
    ExchangeGrid NpySidecar; // titles and units a NumPy file's sidecar names (PrepareImport)
    CDlgImportVti Vti;
    NetcdfReadOptions Netcdf;
    CDlgImportSegy Segy;
};

// What an export is asked, one record per format.
struct ExportOptions {
    CDlgExportVti Vti;
    CDlgExportNetcdf Netcdf;
    CDlgExportSegy Segy;
};

struct ExchangeFormatRow {
    ExchangeFormat Id;
    const char* Kind;                    // kalder-cli's word for it in --from and --to: "npy"
    const char* Name;                    // in messages: "NumPy"
    const char* Choice;                  // its button in "Export": "NumPy array (.npy)"
    const char* Filter;                  // the file dialog's description: "NumPy array (*.npy)"
    const char* Pattern;                 // the file dialog's pattern: "*.npy"
    const char* Extension;               // appended to an export name without it: ".npy"
    std::vector<std::string> Extensions; // recognised on reading, lower case without the dot
    // True when the first bytes of the file (n of them, up to 3600) are this format's.
    bool (*Magic)(const unsigned char* head, std::size_t n, const std::string& path);
    // The import's questions as the file answers them before the user does (a NumPy sidecar's
    // steps); the refusal of a file that cannot be read that far, else "".
    std::string (*Prepare)(const std::string& path, ImportOptions& options);
    Outcome (*Read)(const std::string& path, CData3D& volume, const ImportOptions& options);
    Outcome (*Write)(const CData3D& volume, const std::string& path, const ExportOptions& options);
    // The kalder-cli flags that set this format's import and export questions.
    std::vector<std::string> ImportFlags;
    void (*ExportFlags)(ExportOptions& options, platform::OptionFlags& flags);
};

// Every format, in ExchangeFormat order.
const std::vector<ExchangeFormatRow>& ExchangeFormats();
// The row of a format or of a kalder-cli word; nullptr for none.
const ExchangeFormatRow* FindExchangeFormat(ExchangeFormat format);
const ExchangeFormatRow* FindExchangeFormat(const std::string& kind);
// "NumPy, VTK, NetCDF, SEG-Y (*.npy *.vti *.nc *.sgy)": the Import file dialog's filter.
std::string ImportFilter();
// The flags of a format's export questions (empty for none).
std::vector<std::string> ExportFlagNames(const ExchangeFormatRow& row);

// The export questions as the volume answers them: NetCDF names from its value name, units and
// long name, SEG-Y numbering and domain from its survey and Z unit.
ExportOptions ExportDefaults(const CData3D& volume);

// An exchange reader's or writer's result as an Outcome: its error as the failure, its notes
// joined, a line each, in one note (the window shows them in one message).
Outcome ExchangeOutcome(const ExchangeResult& result);
