#pragma once
// The window's side of the regional commands and "Open aft file": their questions, asked before
// the runs in regional/ and readers/.

#include "platform/Ui.h"
#include "readers/TomographyFile.h"
#include "regional/AichiModel.h"
#include "regional/StationModel.h"

#include <optional>
#include <string>

class CData3D;

// "Open aft file": the file-open dialog "aft.dat(*.*)" and "Data size" (all fields 0).
std::optional<OpenAftOptions> AskOpenAft(platform::Ui& ui);
// "Open velocity model file": "Aichi model has been selected !" and the Yes/No cell size.
VelocityModelFileOptions AskVelocityModelFile(platform::Ui& ui, const std::string& folder);
// "Extract 1D model": the file-open dialog "Station file(*.*)".
std::optional<Extract1DModelOptions> AskExtract1DModel(platform::Ui& ui, const std::string& folder);

// Asked and run; folder as the regional runs take it (empty: the current directory).
Outcome OpenAftFile(platform::Ui& ui, CData3D& volume);
Outcome OpenVelocityModelFile(platform::Ui& ui, const std::string& folder = "");
Outcome Extract1DModel(platform::Ui& ui, const std::string& folder = "");
