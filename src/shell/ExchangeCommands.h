#pragma once
// File > Import... and File > Export...: the exchange formats (exchange/ExchangeFormats.h) in and
// out of the document's volume, with the questions each format needs asked as form dialogs.
//
// Import replaces the volume as File Open does when "New" is chosen: no "Append data?", the
// file's extents, values, steps, starts, titles and units; the working folder becomes the file's
// folder. The document becomes untitled, so that File Save asks for a name instead of writing a
// volume file over the imported one. A refused file leaves the volume as it was.
//
// Export writes the volume as it is; the document's name and the volume do not change.

#include "exchange/ExchangeFormats.h"
#include "volume/CommandResult.h"

#include <string>

namespace platform {
class Ui;
}
class CKalderDoc;
class CData3D;

// The import questions of format for path, asked on ui after the file's own answers
// (PrepareImport): Done with options answered, Cancelled, or Failed with the reason when the
// file cannot be read that far (NetCDF is looked into between its questions).
Outcome AskImport(platform::Ui& ui, const ExchangeFormatRow& format, const std::string& path,
                  ImportOptions& options);
// The export questions of format, from the defaults; Cancelled or Done.
Outcome AskExport(platform::Ui& ui, const ExchangeFormatRow& format, ExportOptions& options);

// "Import...": a file-open dialog "NumPy, VTK, NetCDF, SEG-Y (*.npy *.vti *.nc *.sgy)", the
// format from the extension (else from the content), its questions, then the read. Messages name
// the file and the problem, or tell what was adjusted. The result asks the window to clear
// DataRangeValid and repaint once a file was read.
CommandResult ImportExchange(platform::Ui& ui, CKalderDoc& doc, CData3D& volume);
// The same on the installed Ui.
CommandResult OnImportExchange(CKalderDoc& doc, CData3D& volume);

// "Export...": "Export" (the format), a file-save dialog with that format's filter, its
// questions, then the write (through a temporary file, so a failed export leaves an existing file
// as it was). Returns true when written.
bool ExportExchange(platform::Ui& ui, CKalderDoc& doc, const CData3D& volume);
bool OnExportExchange(CKalderDoc& doc, const CData3D& volume);
