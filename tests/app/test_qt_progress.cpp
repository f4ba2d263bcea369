// The long commands through the real Qt progress window: each runs to its end however many ran
// before it, Cancel stops only the command it was pressed for, and no progress window outlives
// its command. Reading a volume file shows the wait cursor.

#include "MainWindow.h"
#include "QtProfile.h"
#include "QtUi.h"
#include "platform/ScriptedUi.h"
#include "platform/Services.h"
#include "shell/CommandIds.h"
#include "support/ModelAnswers.h"
#include "support/OffscreenApp.h"
#include "support/TestServices.h"
#include "support/VolumeBuilders.h"
#include "volume/Data3D.h"
#include "volume/VolumeFile.h"

#include <QApplication>
#include <QCursor>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// The real QtUi for progress and Cancel; forms, file dialogs and messages answered by a script.
class AnsweredQtUi : public QtUi {
public:
    platform::Answer MessageBox(const std::string& text, platform::Buttons buttons) override
    {
        return script.MessageBox(text, buttons);
    }
    std::vector<std::string> OpenFiles(const std::string& filter, bool multiple) override
    {
        return script.OpenFiles(filter, multiple);
    }
    std::optional<std::string> SaveFile(const std::string& name, const std::string& filter,
                                        const std::string& pattern) override
    {
        return script.SaveFile(name, filter, pattern);
    }
    bool RunForm(platform::Form& form) override { return script.RunForm(form); }
    platform::ScriptedUi script;
};

// Notes the override cursor each busy scope shows.
class BusyWatchingUi : public AnsweredQtUi {
public:
    void BeginBusy() override
    {
        QtUi::BeginBusy();
        const QCursor* c = QGuiApplication::overrideCursor();
        shapes.push_back(c ? c->shape() : Qt::ArrowCursor);
    }
    std::vector<Qt::CursorShape> shapes;
};

int ProgressWindows()
{
    int n = 0;
    for (QWidget* w : QApplication::allWidgets())
        n += qobject_cast<QProgressDialog*>(w) != nullptr;
    return n;
}

// Clear volume, the model not kept.
void Clear(MainWindow& window, AnsweredQtUi& ui)
{
    ui.script.AnswerMessage(platform::Answer::No);
    window.RunCommand(ID_CLEAR_VOLUME);
}

// Presses the progress window's Cancel button as soon as the command shows one.
void PressCancelWhenShown()
{
    auto* timer = new QTimer;
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer]() {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* dialog = qobject_cast<QProgressDialog*>(w))
                if (auto* button = dialog->findChild<QPushButton*>()) {
                    button->click();
                    timer->stop();
                    timer->deleteLater();
                    return;
                }
    });
    timer->start();
}

} // namespace

TEST(QtProgress, LongCommandsRunWholeAfterEachOtherAndAfterACancel)
{
    testing_support::OffscreenApplication<QApplication>();
    testing_support::TempDir dir;
    testing_support::ScopedEnv profileEnv("KALDER_PROFILE", dir.File("profile.ini"));
    testing_support::ScopedEnv homeEnv("KALDER_HOME", dir.path);
    testing_support::ScopedCwd inDir(dir.path); // the model's scratch files go here
    QtProfile profile;
    AnsweredQtUi ui;
    platform::ScopedServices services(platform::Services{.profile = &profile, .ui = &ui});
    testing_support::ResetToNew(theVolume());
    MainWindow window;
    ui.SetParent(&window);
    CData3DEx& v = theVolume();

    // Two models in a row, the volume emptied between them.
    for (int run = 0; run < 2; ++run) {
        ui.script.AnswerForm(testing_support::SmallVonKarmanAnswer());
        window.RunCommand(ID_VONKARMAN_RANDOM);
        ASSERT_EQ(v.NX, 128) << "model " << run + 1 << " did nothing";
        EXPECT_EQ(ProgressWindows(), 0);
        Clear(window, ui);
        ASSERT_EQ(v.NX, 0);
    }

    // Cancel stops the model it was pressed for; the same command then runs whole.
    ui.script.AnswerForm(testing_support::SmallVonKarmanAnswer());
    PressCancelWhenShown();
    window.RunCommand(ID_VONKARMAN_RANDOM);
    EXPECT_EQ(v.NX, 0) << "the cancelled model was kept";
    EXPECT_EQ(ProgressWindows(), 0);
    ui.script.AnswerForm(testing_support::SmallVonKarmanAnswer());
    window.RunCommand(ID_VONKARMAN_RANDOM);
    EXPECT_EQ(v.NX, 128) << "the model after a Cancel did nothing";
    Clear(window, ui);

    // Forward then inverse transform gives the values back.
    testing_support::FillCoded(v, 16, 16, 16);
    const std::vector<float> before = testing_support::Flatten(v);
    window.RunCommand(ID_FORWARD_TRANSFORM);
    ASSERT_EQ(v.IsSpectrum, 1) << "the forward transform did nothing";
    ASSERT_NE(testing_support::Flatten(v), before);
    window.RunCommand(ID_INVERSE_TRANSFORM); // a spectrum stays flagged as one
    const std::vector<float> after = testing_support::Flatten(v);
    ASSERT_EQ(after.size(), before.size());
    double worst = 0;
    for (std::size_t i = 0; i < before.size(); ++i)
        worst = std::max(worst, std::fabs(double(after[i]) - before[i]) /
                                    std::max(1.0, std::fabs(double(before[i]))));
    EXPECT_LT(worst, 1e-4) << "the inverse transform after a forward one did nothing";
    EXPECT_EQ(ProgressWindows(), 0);
    ui.SetParent(nullptr);
    testing_support::ResetToNew(v);
}

// Opening a volume file reads it under the wait cursor, which goes with the read.
TEST(QtProgress, VolumeReadShowsTheWaitCursorOnlyForTheRead)
{
    testing_support::OffscreenApplication<QApplication>();
    testing_support::TempDir dir;
    testing_support::ScopedEnv profileEnv("KALDER_PROFILE", dir.File("profile.ini"));
    testing_support::ScopedEnv homeEnv("KALDER_HOME", dir.path);
    QtProfile profile;
    BusyWatchingUi ui;
    platform::ScopedServices services(platform::Services{.profile = &profile, .ui = &ui});
    testing_support::ResetToNew(theVolume());
    MainWindow window;
    CData3D model;
    testing_support::FillCoded(model, 8, 6, 4);
    ASSERT_TRUE(SaveVolumeFile(model, dir.File("model.vol")));
    ui.script.AnswerForm({true, {}}); // "Data size"
    ASSERT_TRUE(window.OpenDocument(QString::fromStdString(dir.File("model.vol"))));
    EXPECT_EQ(theVolume().NX, 8);
    EXPECT_EQ(ui.shapes, std::vector<Qt::CursorShape>{Qt::WaitCursor});
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    testing_support::ResetToNew(theVolume());
}
