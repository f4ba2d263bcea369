#pragma once
// The document: loads theVolume from and saves it to the volume file, and owns the plot
// settings, the page margins and the working folder the view and renderer use. It knows when the
// volume differs from its file, so that no change is lost without the user's word.

#include "plot/DrawingParameter.h"
#include "render/PlotSettings.h"

#include <functional>
#include <memory>
#include <string>

// Where the volume on screen came from when it was replaced.
enum class VolumeOrigin {
    DocumentFile, // read whole from the volume file that becomes the document's name
    Built,        // made or brought in here (models, other formats, Import, Append): untitled,
                  // with unsaved changes, so Save asks for a name and never overwrites a source
    Untitled,     // File New (volume kept) and Clear volume: untitled, nothing to save
};

class CKalderDoc {
public:
    // Creates the plot settings and margins and makes the working folder.
    CKalderDoc();

    // File New: the volume on screen is kept; the document's name and history are reset. The
    // caller asks SaveModified first.
    void OnNewDocument();
    // File New, Open and the recent files as the user runs them: the question about unsaved
    // changes first (Cancel stops), then the file dialog or the named file. True when done.
    bool OnFileNew();
    bool OnFileOpen();
    bool OpenAfterQuestion(const std::string& path);

    // The one home for "the volume was replaced": whatever replaced it calls this once it has.
    // Resets what belonged to the old data (name, modified mark, data range, manual axes) and
    // tells the view (undo and redo, picks) through OnVolumeReplaced.
    void VolumeReplaced(VolumeOrigin origin, const std::string& path = {});
    // FileKind of a file at path.
    static std::string FileKindOf(const std::string& path);
    // Set by the view; cleared when the view goes.
    std::function<void()> OnVolumeReplaced;
    // Counts the replacements, so windows derived from the old data (profiles) know to clear.
    long long Generation = 0;
    // File Open (and recent files, and the command line). True only when the file was read:
    // then the path, title, working folder and name rules follow it and the data range is
    // rescanned. A file that could not be opened or was refused (a message says why) and a
    // Cancel at "Append data?" return false and change nothing, the volume included.
    bool OnOpenDocument(const std::string& path);
    // File Save / Save As to path. Returns false when the file could not be written (a message
    // says so; an existing file, the working folder and the titles are left as they were).
    bool OnSaveDocument(const std::string& path);
    // File Save (askName false; a new document asks its name all the same) and Save As (askName
    // true) through the Ui's file-save dialog. False when cancelled or not written; a volume
    // without values is refused with a message before any name is asked for (the menu offers
    // neither command then).
    bool Save(bool askName);
    // Before New, Open, a recent file and Exit: "Save changes to <name>?" when the volume holds
    // unsaved changes. Yes saves (false when that fails or is cancelled), No goes on, Cancel
    // returns false: the caller then stops and everything stays as it was. A volume without values
    // is not asked about: nothing of it could be saved.
    bool SaveModified();

    // Any command that changes what Save would write marks the document; Open and Save clear it.
    void SetModifiedFlag(bool modified = true) { Modified = modified; }
    bool IsModified() const { return Modified; }

    // "<name> - Kalder", with "*" after the name while there are unsaved changes.
    std::string WindowTitle() const;
    // The file name without folder, or "Kalder" for a new document.
    std::string Title() const;

    std::unique_ptr<CPlotSettings> PlotSettings;
    std::unique_ptr<CDrawingParameter> DrawingParameter;
    std::string WorkingFolder; // folder of the last file loaded or saved; no trailing '/'
    std::string PathName;      // the document's file, empty for a new document
    // The kind of file the values were last read from (opened or imported): its extension in
    // lower case, "nc", "sgy"; empty after Clear volume and File New. What is remembered per
    // kind of file (the value title) is found under it.
    std::string FileKind;

private:
    // Working folder of path.
    void ApplyFolderRule(const std::string& path);
    // The "pvis" name rule: phase-velocity-vs-distance titles before the file is read.
    void ApplyNameRule(const std::string& path);

    bool Modified = false;
};
