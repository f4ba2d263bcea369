#pragma once
// The File menu's loads that ask first: "Open binary file(no header)" and "Velocity model
// (binary file, with header)". Each asks its questions on ui, reads without asking
// (volume/VolumeCommands.h), and shows the outcome; the view passes its remembered answers in and
// applies the result.

#include "volume/CommandResult.h"
#include "volume/VolumeCommands.h"

namespace platform {
class Ui;
}
class CData3D;

// "Data size" with the remembered extents, a file-open dialog "3d binary data(*.*)", then the
// values, with "%d bytes have been read" or "Data size was not correct ! Ideal=... Real=...". The
// volume changes only once a file has been opened.
CommandResult OpenBinaryNoHeader(platform::Ui& ui, CData3D& volume, ViewLoadMemory& memory);
// File-open dialog "FD 3D velocity model(*.*)", "Append data?" (preset "Append", when the volume
// holds columns), "Component selection", then the component; a repaint once a file was chosen.
CommandResult VelocityModelWithHeader(platform::Ui& ui, CData3D& volume, ViewLoadMemory& memory);

// The same on the installed Ui.
CommandResult OnOpenBinaryNoHeader(CData3D& volume, ViewLoadMemory& memory);
CommandResult OnVelocityModelWithHeader(CData3D& volume, ViewLoadMemory& memory);
