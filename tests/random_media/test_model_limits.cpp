// Cells whose velocity or density the perturbation drives to 0 or below: refused before anything
// is written, or clipped and counted. (The ranges of the model's values are checked through the
// dialog, kalder-cli random and kalder-random-mpi, each in its own table.)

#include "RandomMediaTestSupport.h"

#include "platform/RecordingSurface.h"
#include "random_media/ModelCells.h"
#include "shell/commands/RandomCommands.h"
#include "support/TestServices.h"
#include "volume/Data3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

TEST(ModelCells, NonPositiveCellsAreFoundAndClippedToTheFloor)
{
    RandomModelSettings s;
    s.e = 0.8f; // u <= -1.25 drives every value to 0 or below
    const float u[] = {-3.0f, -1.25f, -1.0f, 0.0f, 2.0f};
    const bool nonPositive[] = {true, true, false, false, false};
    const ModelCells refused(s);
    EXPECT_EQ(CountNonPositive(refused, u, 5, 1, 0), 2);
    s.nonPositive = NonPositiveCells::Clip;
    const ModelCells clipped(s);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(clipped.NonPositive(u[i]), nonPositive[i]) << u[i];
        EXPECT_EQ(refused.Vs(u[i]), 0.8f * 440.0f * u[i] + 440.0f); // unclipped: the formula
        if (nonPositive[i]) {
            EXPECT_EQ(clipped.Vp(u[i]), 0.01f * 1730.0f);
            EXPECT_EQ(clipped.Vs(u[i]), 0.01f * 440.0f);
            EXPECT_EQ(clipped.Density(u[i]), 0.01f * 1900.0f);
        } else {
            EXPECT_EQ(clipped.Vs(u[i]), refused.Vs(u[i]));
            EXPECT_EQ(clipped.Vp(u[i]), refused.Vp(u[i]));
        }
    }
}

TEST(VonKarmanRandomFD3DCommand, AModelWithNonPositiveCellsIsRefusedInTheWindow)
{
    rm_test::ScratchCwd cwd;
    testing_support::HeadlessServices services;
    CData3DEx v;
    const std::string path = cwd.File("model.dat");
    services.ui.AnswerSave(path);
    services.ui.AnswerForm({true,
                            {{"Auto correlation function", "3"},
                             {"Model size", "0"},
                             {"e : standard deviation (%)", "80"}}});
    const CommandResult o = rm_test::Shown(
        RandomModelInWindow(RandomModelKind::FD3D, v, services.ui, platform::Unwatched()));
    EXPECT_EQ(o.Done, 0);
    EXPECT_TRUE(o.Repaint); // the volume shows the refused field
    ASSERT_EQ(services.ui.messages.size(), 1u);
    EXPECT_NE(services.ui.messages[0].text.find("of the 2097152 cells of the model would have a "
                                                "velocity or density of 0 or below"),
              std::string::npos)
        << services.ui.messages[0].text;
    EXPECT_NE(services.ui.messages[0].text.find("e = 80 %"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(path));
    // nothing beside it either: the temporary file was discarded
    for (const auto& entry : std::filesystem::directory_iterator(cwd.dir.path))
        EXPECT_EQ(entry.path().filename().string().find(".model.dat"), std::string::npos);
}

} // namespace
