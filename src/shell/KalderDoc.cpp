#include "shell/KalderDoc.h"
#include "shell/UiLoadDialogue.h"

#include "platform/BinaryFile.h"
#include "platform/OutputTarget.h"
#include "platform/Services.h"
#include "plot/SettingsFolder.h"
#include "volume/AxisPresentation.h"
#include "volume/Data3D.h"
#include "volume/VolumeFile.h"

#include <cctype>

CKalderDoc::CKalderDoc()
    : PlotSettings(std::make_unique<CPlotSettings>()),
      DrawingParameter(std::make_unique<CDrawingParameter>(0))
{
    DrawingParameter->LeftMargin = 250;
    DrawingParameter->TopMargin = 200;
    DrawingParameter->BottomMargin = 150;
    WorkingFolder = GetSettingsFolder("Quillet");
}

void CKalderDoc::OnNewDocument()
{
    VolumeReplaced(VolumeOrigin::Untitled);
}

bool CKalderDoc::OnFileNew()
{
    if (!SaveModified())
        return false;
    OnNewDocument();
    return true;
}

bool CKalderDoc::OnFileOpen()
{
    // The save question comes before the file is chosen, as in every document program.
    if (!SaveModified())
        return false;
    std::vector<std::string> paths = platform::GetUi().OpenFiles("All Files", false);
    return !paths.empty() && OnOpenDocument(paths.front());
}

bool CKalderDoc::OpenAfterQuestion(const std::string& path)
{
    return SaveModified() && OnOpenDocument(path);
}

void CKalderDoc::VolumeReplaced(VolumeOrigin origin, const std::string& path)
{
    PathName = origin == VolumeOrigin::DocumentFile ? path : std::string();
    // Values built here from others keep the kind of file those came from.
    if (origin != VolumeOrigin::Built)
        FileKind = origin == VolumeOrigin::DocumentFile ? FileKindOf(path) : std::string();
    Modified = origin == VolumeOrigin::Built;
    ++Generation;
    if (origin != VolumeOrigin::Untitled) {
        // New values are not a spectrum, and the imaginary parts of the old one do not belong
        // to them.
        theVolume().IsSpectrum = 0;
        theVolume().ReleaseAux();
    }
    if (PlotSettings) {
        // New values: the header's range and the colour levels follow them, and axis ranges set
        // by hand for the old extents would label the new ones wrongly.
        PlotSettings->DataRangeValid = 0;
        PlotSettings->InvalidateAutoRange();
        PlotSettings->ManualAxis = 0;
        // An empty volume has no range to scan: the header shows none, as at start, rather
        // than the old volume's.
        const CData3DEx& v = theVolume();
        if (!v.HasData())
            PlotSettings->DataMin = PlotSettings->DataMax = 0;
    }
    if (OnVolumeReplaced)
        OnVolumeReplaced();
}

void CKalderDoc::ApplyFolderRule(const std::string& path)
{
    WorkingFolder = platform::FolderOf(path);
}

void CKalderDoc::ApplyNameRule(const std::string& path)
{
    // a name without a dot is tested whole
    const std::string name = platform::NameOf(path);
    const std::string extension =
        name.find('.') == std::string::npos ? name : platform::ExtensionOf(name);
    CData3DEx& volume = theVolume();
    if (extension.find("pvis") != std::string::npos && volume.DataType == 0)
        volume.SetPhaseVelocityVsDistance();
}

bool CKalderDoc::OnOpenDocument(const std::string& path)
{
    std::string error;
    auto file = platform::OpenBinaryRead(path, &error);
    if (!file) {
        platform::GetUi().MessageBox("Cannot open " + path + ": " + error + ".");
        return false;
    }
    CData3DEx& volume = theVolume();
    const AxisPresentation before(volume);
    // Titles and units come from the file or are the defaults; none carry over from the volume
    // shown before. A load that reads nothing puts them back.
    AxisPresentation().ApplyTo(volume);
    ApplyNameRule(path); // before the read: a version-3 file's data type has the last word
    bool appended = false;
    TalkOn reads(platform::GetUi());
    std::int64_t bytes = ReadVolumeDocument(volume, *file, &appended);
    file->Close();
    if (bytes < 0) {
        before.ApplyTo(volume);
        return false;
    }
    ApplyFolderRule(path);
    // Appended columns are not the file's content: saving them under its name would overwrite it.
    VolumeReplaced(appended ? VolumeOrigin::Built : VolumeOrigin::DocumentFile, path);
    return true;
}

bool CKalderDoc::OnSaveDocument(const std::string& path)
{
    // The name rule comes before the write, so that the file holds the data type its name
    // implies; a save that fails puts the presentation back and changes nothing.
    CData3DEx& volume = theVolume();
    const AxisPresentation before(volume);
    ApplyNameRule(path);
    TalkOn said(platform::GetUi());
    if (!SaveVolumeFile(volume, path)) {
        before.ApplyTo(volume);
        return false;
    }
    ApplyFolderRule(path);
    PathName = path;
    Modified = false;
    return true;
}

bool CKalderDoc::Save(bool askName)
{
    // Said before a name is asked for, which would be asked in vain.
    if (const std::string refusal = VolumeSaveRefusal(theVolume()); !refusal.empty()) {
        platform::GetUi().MessageBox("Cannot save: " + refusal);
        return false;
    }
    std::string path = PathName;
    if (askName || path.empty()) {
        std::optional<std::string> chosen = platform::GetUi().SaveFile(Title(), "All Files", "*");
        if (!chosen || chosen->empty())
            return false;
        path = *chosen;
    }
    return OnSaveDocument(path);
}

bool CKalderDoc::SaveModified()
{
    // A volume without values holds nothing a save could keep.
    if (!Modified || !VolumeSaveRefusal(theVolume()).empty())
        return true;
    switch (platform::GetUi().MessageBox("Save changes to " + Title() + "?",
                                         platform::Buttons::YesNoCancel)) {
    case platform::Answer::Yes:
        return Save(false);
    case platform::Answer::No:
        return true;
    default:
        return false;
    }
}

std::string CKalderDoc::Title() const
{
    return PathName.empty() ? "Kalder" : platform::NameOf(PathName);
}

std::string CKalderDoc::WindowTitle() const
{
    return Title() + (Modified ? "*" : "") + " - Kalder";
}

std::string CKalderDoc::FileKindOf(const std::string& path)
{
    std::string kind = platform::ExtensionOf(path);
    for (char& ch : kind)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return kind;
}
