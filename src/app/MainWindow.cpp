#include "MainWindow.h"

#include "Icons.h"
#include "LinkedSectionsView.h"
#include "OverviewDock.h"
#include "PlaneStepper.h"
#include "PlayControls.h"
#include "SliceWidget.h"
#include "ViewerDocks.h"
#include "platform/Services.h"
#include "render/ValueRange.h"
#include "render_qt/RenderToFile.h"
#include "shell/CommandIds.h"
#include "shell/CommandTable.h"
#include "shell/Dialogs.h"
#include "shell/RecentFiles.h"
#include "shell/SliceProfile.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>

#include <set>

MainWindow::MainWindow()
    : doc(std::make_unique<CKalderDoc>()), view(std::make_unique<CKalderView>(*doc)),
      recent([this](const QString& path) { OpenDocument(path); }), help(this)
{
    view->Window = this;
    layouts = new QStackedWidget(this);
    slice = new SliceWidget(*view, layouts);
    linked = new LinkedSectionsView(*view, layouts);
    layouts->addWidget(slice);
    layouts->addWidget(linked);
    setCentralWidget(layouts);
    connect(linked, &LinkedSectionsView::CellMoved, this, &MainWindow::LinkedCellMoved);
    BuildMenus();
    BuildToolbar();
    BuildStatusBar();
    BuildDocks();
    BuildOverview();
    connect(slice, &SliceWidget::CommandRequested, this, &MainWindow::RunCommand);
    connect(slice, &SliceWidget::PointDoubleClicked, this,
            [this](int x, int y) { ShowProfilesAt(x, y); });
    setAcceptDrops(true);
    connect(slice, &SliceWidget::Readout, this,
            [this](const QString& text) { messagePane->setText(text.isEmpty() ? "Ready" : text); });
    recent.Update();
    UpdateActions();
    UpdateTitle();
    resize(1100, 780);
}

MainWindow::~MainWindow()
{
    view->Window = nullptr;
    // Side windows hidden as the window goes must not reach the document and view, gone by then.
    if (overviewDock)
        overviewDock->disconnect(this);
}

QAction* MainWindow::CommandAction(int id)
{
    const CommandRecord* record = FindCommandRecord(id);
    const QString text = QString::fromStdString(record ? record->Text : std::string());
    auto* action = new QAction(text.section('\t', 0, 0), this);
    action->setData(id);
    action->setStatusTip(QString::fromStdString(CommandHelp(id)));
    action->setCheckable(CKalderView::IsCheckable(id));
    // The menu's key hint first: it is the key the menu shows.
    QList<QKeySequence> keys;
    if (const QString hint = text.section('\t', 1); !hint.isEmpty())
        keys << QKeySequence(hint);
    if (record) {
        for (const std::string& key : record->Keys)
            if (!keys.contains(QKeySequence(QString::fromStdString(key))))
                keys << QKeySequence(QString::fromStdString(key));
        if (!record->Tip.empty())
            action->setToolTip(QString::fromStdString(record->Tip));
        if (!record->Icon.empty())
            action->setIcon(CommandIcon(record->Icon, style()));
    }
    action->setShortcuts(keys);
    connect(action, &QAction::triggered, this, [this, id]() { RunCommand(id); });
    // The window holds every action, so its keys work wherever it is shown, or not shown.
    addAction(action);
    return action;
}

QMenu* MainWindow::BuildMenu(const MenuEntry& entry, QWidget* parent)
{
    auto* menu = new QMenu(QString::fromStdString(entry.text), parent);
    connect(menu, &QMenu::aboutToShow, this, &MainWindow::UpdateActions);
    for (const MenuEntry& e : entry.entries) {
        if (e.kind == MenuEntryKind::Separator) {
            menu->addSeparator();
        } else if (e.kind == MenuEntryKind::Submenu) {
            menu->addMenu(BuildMenu(e, menu));
        } else {
            QAction* action = actions.value(e.id);
            action->setChecked(e.initiallyChecked);
            menu->addAction(action);
        }
    }
    return menu;
}

void MainWindow::BuildMenus()
{
    // One action per command of the menu, the toolbar and the keys.
    std::vector<int> ids = MenuCommandIds();
    ids.insert(ids.end(), ToolbarCommands().begin(), ToolbarCommands().end());
    for (const Accelerator& a : Accelerators())
        ids.push_back(a.id);
    for (int id : ids)
        if (!actions.contains(id))
            actions.insert(id, CommandAction(id));
    for (const MenuEntry& top : MainMenu())
        menuBar()->addMenu(BuildMenu(top, menuBar()));
    // The recent files stand in the place of "Recent File".
    QAction* place = actions.value(ID_FILE_MRU_FILE1);
    for (QObject* holder : place->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(holder))
            recent.Attach(menu, place);
}

void MainWindow::BuildToolbar()
{
    toolbar = addToolBar("Toolbar");
    toolbar->setObjectName("Toolbar");
    toolbar->setIconSize(QSize(17, 17));
    toolbar->setMovable(true);
    for (int id : ToolbarCommands())
        toolbar->addAction(actions.value(id));
    // The viewer's additions stand after the described buttons.
    toolbar->addSeparator();
    toolbar->addAction(actions.value(ID_FIT_TO_WINDOW));
    stepper = std::make_unique<PlaneStepper>(*toolbar, [this](int index) {
        view->GoToPlane(index);
        UpdateActions();
        slice->RefreshReadout();
        ShowLinkedReadout();
        RefreshProfiles();
    });
    player = std::make_unique<PlayControls>(*toolbar, *view, [this]() {
        UpdateActions();
        slice->RefreshReadout();
        ShowLinkedReadout();
        RefreshProfiles();
    });
}

void MainWindow::BuildStatusBar()
{
    messagePane = new QLabel("Ready");
    statusBar()->addWidget(messagePane, 1);
    for (const char* indicator : {"CAP", "NUM", "SCRL"}) {
        auto* l = new QLabel(indicator);
        l->setEnabled(false);
        statusBar()->addPermanentWidget(l);
    }
}

void MainWindow::UpdateActions()
{
    for (auto it = actions.begin(); it != actions.end(); ++it) {
        it.value()->setEnabled(view->IsEnabled(it.key()));
        if (it.value()->isCheckable())
            it.value()->setChecked(view->IsChecked(it.key()));
    }
    recent.KeepPlaceDisabled();
    stepper->Update(*view);
    ShowLayout();
    RefreshOverview();
}

QSlider* MainWindow::PlaneSlider() const
{
    return stepper->Slider();
}

QSpinBox* MainWindow::PlaneSpin() const
{
    return stepper->Spin();
}

QString MainWindow::StatusText() const
{
    return messagePane->text();
}

void MainWindow::UpdateTitle()
{
    setWindowTitle(QString::fromStdString(doc->WindowTitle()));
}

void MainWindow::RequestRepaint()
{
    slice->UpdateScrollRange();
    slice->viewport()->update();
    if (linked)
        linked->Refresh();
    RefreshOverview();
}

bool MainWindow::OpenDocument(const QString& path, bool saveQuestionAsked)
{
    const std::string file = path.toStdString();
    const bool opened =
        saveQuestionAsked ? doc->OnOpenDocument(file) : doc->OpenAfterQuestion(file);
    if (opened)
        AddRecentFile(file);
    recent.Update();
    DocumentChanged();
    return opened;
}

void MainWindow::DocumentChanged()
{
    UpdateTitle();
    RequestRepaint();
    UpdateActions();
    RefreshHistogram();
    RefreshProfiles();
}

void MainWindow::RunCommand(int id)
{
    // An accelerator may reach a command the rules disable.
    const int kind = theVolume().PlaneKind, index = theVolume().PlaneIndex;
    if (view->IsEnabled(id))
        view->OnCommand(id);
    // Only a step of the active plane lets the linked layout keep the other two pictures.
    if (theVolume().PlaneKind != kind || theVolume().PlaneIndex == index)
        linked->PicturesChanged();
    recent.Update();
    UpdateActions();
    UpdateTitle();
    slice->UpdateScrollRange();
    slice->RefreshReadout();
    ShowLinkedReadout();
    RefreshHistogram();
    RefreshProfiles();
}

void MainWindow::PrintTo(QPrinter& target)
{
    QPainter painter(&target);
    if (!painter.isActive())
        return;
    // The painter's origin is the printable area's top-left corner.
    const QRectF area = target.pageLayout().paintRectPixels(target.resolution());
    PaintOnPage(painter, area.size(), target.logicalDpiX() / 25.4, target.logicalDpiY() / 25.4);
}

void MainWindow::PaintOnPage(QPainter& painter, QSizeF page, double dpmmX, double dpmmY)
{
    // The page is the client: a fitted picture fills it, in portrait as in landscape. A picture
    // at the map scale keeps its scale unless it is larger than the page; then it is shrunk to
    // fit, never cut.
    QRectF client(QPointF(0, 0), page);
    double shrink = 1;
    if (doc->PlotSettings && !doc->PlotSettings->Display.FitToWindow) {
        const platform::Point extent = view->PageExtent(); // logical units of 0.1 mm
        const double width = extent.x / 10.0 * dpmmX, height = extent.y / 10.0 * dpmmY;
        shrink = std::min({1.0, page.width() / width, page.height() / height});
        if (shrink < 1) {
            painter.scale(shrink, shrink);
            client = QRectF(0, 0, page.width() / shrink, page.height() / shrink);
        }
    }
    // The scale text then states the scale on paper.
    slice->PaintPage(painter, dpmmX, dpmmY, client, shrink);
}

void MainWindow::Print()
{
    QPrintDialog dlg(&printer, this);
    if (dlg.exec() == QDialog::Accepted)
        PrintTo(printer);
}

void MainWindow::PrintPreview()
{
    QPrintPreviewDialog dlg(&printer, this);
    connect(&dlg, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { PrintTo(*p); });
    // The preview remembers whether it showed one page or two, as the framework does.
    platform::Profile& profile = platform::GetProfile();
    auto* preview = dlg.findChild<QPrintPreviewWidget*>();
    if (preview && profile.GetInt("Settings", "PreviewPages", 1) == 2)
        preview->setViewMode(QPrintPreviewWidget::FacingPagesView);
    dlg.exec();
    if (preview)
        profile.WriteInt("Settings", "PreviewPages",
                         preview->viewMode() == QPrintPreviewWidget::FacingPagesView ? 2 : 1);
}

void MainWindow::PrintSetup()
{
    QPageSetupDialog dlg(&printer, this);
    dlg.exec();
}

void MainWindow::ToggleToolbar()
{
    toolbar->setVisible(!toolbar->isVisible());
}

bool MainWindow::ToolbarShown() const
{
    return toolbar && toolbar->isVisible();
}

void MainWindow::ToggleStatusBar()
{
    statusBar()->setVisible(!statusBar()->isVisible());
}

bool MainWindow::StatusBarShown() const
{
    return statusBar()->isVisible();
}

void MainWindow::FocusView()
{
    slice->setFocus();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls() && event->mimeData()->urls().first().isLocalFile())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    // A volume file dropped on the window opens as the document, like File Open.
    QString path = event->mimeData()->urls().first().toLocalFile();
    event->acceptProposedAction();
    OpenDocument(path);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Exit and closing the window ask about unsaved changes; Cancel keeps the window open.
    if (!doc->SaveModified()) {
        UpdateTitle();
        event->ignore();
        return;
    }
    view->OnDestroy();
    event->accept();
}
