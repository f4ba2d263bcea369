// The File menu's own commands: the document (new, open, save), the recent files, the
// ray-tracing model, the picture export, printing and Exit.

#include "datajobs/SliceJob.h"
#include "platform/Services.h"
#include "shell/CommandIds.h"
#include "shell/KalderView.h"
#include "shell/RecentFiles.h"
#include "shell/commands/Modules.h"
#include "volume/VolumeFile.h"

namespace {

void FileOpen(CommandContext& c)
{
    if (c.Doc.OnFileOpen() && !c.Doc.PathName.empty())
        AddRecentFile(c.Doc.PathName);
    platform::RequestRepaint();
}

void FileSave(CommandContext& c, bool askName)
{
    if (c.Doc.Save(askName))
        AddRecentFile(c.Doc.PathName);
}

// Reads the model into the volume; the document's file stays as it is.
void OpenRaytracingModel(CommandContext& c)
{
    c.View.ReplaceVolume([&c] {
        std::vector<std::string> paths = c.Ui.OpenFiles("Raytracing model file(*.*)", false);
        if (paths.empty() || c.Volume.ReadVolumeFile(paths.front(), 0) <= 0)
            return false;
        platform::RequestRepaint();
        return true;
    });
}

bool CanSave(const CommandContext& c)
{
    return VolumeSaveRefusal(c.Volume).empty();
}

bool HasData(const CommandContext& c)
{
    return c.Volume.HasData();
}

// A document command of the toolbar: its key, tip and icon.
CommandRecord Document(int id, const char* text, const char* help, const char* key, const char* tip,
                       const char* icon)
{
    CommandRecord r = Described(id, text, help);
    r.Keys = {key};
    r.Tip = tip;
    r.Icon = icon;
    return r;
}

void AddDocumentRecords(std::vector<CommandRecord>& records)
{
    CommandRecord fileNew =
        Document(ID_FILE_NEW, "&New\tCtrl+N",
                 "Starts a new untitled document and keeps the volume on screen.", "Ctrl+N", "New",
                 "document-new");
    fileNew.Run = [](CommandContext& c) { c.Doc.OnFileNew(); };
    CommandRecord open =
        Document(ID_FILE_OPEN, "&Open...\tCtrl+O",
                 "Opens a volume file as the document, or appends its columns along X.", "Ctrl+O",
                 "Open...", "document-open");
    open.Run = FileOpen;
    CommandRecord save =
        Document(ID_FILE_SAVE, "&Save\tCtrl+S", "Writes the volume to the document's volume file.",
                 "Ctrl+S", "Save", "document-save");
    save.Enabled = CanSave;
    save.Run = [](CommandContext& c) { FileSave(c, false); };
    CommandRecord saveAs = Described(ID_FILE_SAVE_AS, "Save &As...",
                                     "Writes the volume to a volume file under a new name.");
    saveAs.Enabled = CanSave;
    saveAs.Run = [](CommandContext& c) { FileSave(c, true); };
    // The place of the recent files in the menu, shown only while there are none; the window's
    // recent-file menu shows the files and keeps the place disabled.
    CommandRecord recent = Described(ID_FILE_MRU_FILE1, "Recent File",
                                     "Opens one of the four volume files used last.");
    for (CommandRecord* r : {&fileNew, &open, &save, &saveAs, &recent})
        records.push_back(std::move(*r));
}

// The plane on screen as data: a 2D .npy, a NetCDF grid or x y value text, by the name's
// extension, through the same Run as kalder-cli slice.
void SaveSectionAsData(CommandContext& c)
{
    const std::optional<std::string> path =
        c.Ui.SaveFile("section.nc", "NumPy .npy, NetCDF .nc or text (*.*)", "*.*");
    if (!path)
        return;
    const CData3DEx& v = c.Volume;
    SliceOptions options;
    options.Axis = v.PlaneKind == PlaneZ ? 2 : v.PlaneKind == PlaneY ? 1 : 0;
    // the picture counts XY planes from the far end when the Z axis points up
    options.Index =
        v.PlaneKind == PlaneZ && v.ZAxisDown == 0 ? v.NZ - 1 - v.PlaneIndex : v.PlaneIndex;
    PlaneData plane;
    Outcome outcome = RunSlice(CellSource(v), options, plane, platform::Unwatched());
    if (outcome.Ok())
        outcome = WriteSlice(v, plane, "auto", *path);
    if (!outcome.Ok())
        ApplyOutcome(c, outcome);
}

} // namespace

void AddFileCommands(std::vector<CommandRecord>& records)
{
    AddDocumentRecords(records);
    CommandRecord raytracing = Described(
        ID_OPEN_RAYTRACING_MODEL, "Open raytracing model",
        "Reads a ray-tracing model stored as a volume file without its trailer, leaving the "
        "document's file as it is.");
    raytracing.Run = OpenRaytracingModel;
    records.push_back(std::move(raytracing));

    CommandRecord picture = Described(ID_EXPORT_PICTURE, "Export picture...",
                                      "Writes the picture on screen to a PNG, PDF or SVG file.");
    picture.Enabled = HasData;
    picture.Run = [](CommandContext& c) {
        if (c.Window)
            c.Window->ExportPicture(c.Ui);
    };
    records.push_back(std::move(picture));

    CommandRecord section =
        Described(ID_SAVE_SECTION_DATA, "Save section as data...",
                  "Writes the plane on screen as values with coordinates: a 2D NumPy .npy, a "
                  "NetCDF grid .nc, or x y value text.");
    section.Enabled = HasData;
    section.Run = SaveSectionAsData;
    records.push_back(std::move(section));

    CommandRecord print =
        Document(ID_FILE_PRINT, "&Print...\tCtrl+P", "Prints the picture of the plane on screen.",
                 "Ctrl+P", "Print...", "document-print");
    print.Run = OnWindow(&WindowHooks::Print);
    records.push_back(std::move(print));
    CommandRecord preview = Described(ID_FILE_PRINT_PREVIEW, "Print Pre&view",
                                      "Shows the printed page before it is printed.");
    preview.Run = OnWindow(&WindowHooks::PrintPreview);
    records.push_back(std::move(preview));
    CommandRecord setup =
        Described(ID_FILE_PRINT_SETUP, "P&rint Setup...", "Chooses the printer and the page.");
    setup.Run = OnWindow(&WindowHooks::PrintSetup);
    records.push_back(std::move(setup));
    CommandRecord exit =
        Described(ID_APP_EXIT, "E&xit", "Ends Kalder after asking about unsaved changes.");
    exit.Run = OnWindow(&WindowHooks::Exit);
    records.push_back(std::move(exit));
}
