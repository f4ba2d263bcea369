// The view's state kept beyond a command: the display options and the shut-down settings in
// the profile, and what a change of the values asks of the next paint.

#include "platform/Services.h"
#include "plot/Settings.h"
#include "shell/KalderView.h"
#include "volume/StretchInfo.h"

void CKalderView::SaveDisplayOptions()
{
    if (Doc.PlotSettings)
        WriteSettings(Doc.PlotSettings->Display.Bindings());
}

void CKalderView::SetDisplayOption(int& option, int value)
{
    option = value;
    SaveDisplayOptions();
    platform::RequestRepaint();
}

namespace {

constexpr const char* ValueTitleSection = "Value titles";

// Files of no kind (values made here, an untitled volume) share one title.
std::string ValueTitleKey(const CKalderDoc& doc)
{
    return doc.FileKind.empty() ? "untitled" : doc.FileKind;
}

} // namespace

std::string CKalderView::ValueTitle() const
{
    return platform::GetProfile().GetString(ValueTitleSection, ValueTitleKey(Doc), "");
}

void CKalderView::SetValueTitle(const std::string& title)
{
    platform::GetProfile().WriteString(ValueTitleSection, ValueTitleKey(Doc), title);
    platform::RequestRepaint();
}

std::string CKalderView::ReferenceTablePath() const
{
    return platform::GetProfile().GetString("General", "PerturbationReference", "");
}

void CKalderView::SetReferenceTablePath(const std::string& path)
{
    platform::GetProfile().WriteString("General", "PerturbationReference", path);
    platform::RequestRepaint();
}

void CKalderView::OnDestroy()
{
    if (destroyed)
        return;
    destroyed = true;
    CData3DEx& v = theVolume();
    // The next start proposes the extents in use now.
    RememberedNX = v.NX;
    RememberedNY = v.NY;
    RememberedNZ = v.NZ;
    WriteSettings(ShutDownSettings());
    Doc.PlotSettings.reset();
    v.Stretch->SaveStretchSettings();
}

std::vector<SettingBinding> CKalderView::ShutDownSettings()
{
    // Proposed extents are never negative; the kilometre flag is a flag.
    return {IntSetting("NX", RememberedNX, 0), IntSetting("NY", RememberedNY, 0),
            IntSetting("NZ", RememberedNZ, 0), IntSetting("bKiloMeter", bKiloMeter, 0, 1)};
}

void CKalderView::ValuesChanged()
{
    ++ValuesVersion;
    Doc.SetModifiedFlag();
    if (Doc.PlotSettings) {
        Doc.PlotSettings->DataRangeValid = 0;
        Doc.PlotSettings->InvalidateAutoRange();
    }
    // The picks follow the values on screen (Undo, Redo, the transforms, as the filter).
    if (PickMode == 1)
        Pick();
}
