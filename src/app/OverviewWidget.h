#pragma once
// The 3D overview: the three current planes as textured slices in their true places and
// proportions inside the model's box, the box's edges with axis labels, coastlines on the top
// face of a geographic model. The mouse orbits (left drag), pans (right or middle drag, or Shift
// with the left button) and zooms (wheel). Runs on any OpenGL 2 implementation, Mesa's software
// renderer under Xvfb included.
//
// The drawing is an OpenGL window of its own inside the widget, not an OpenGL widget: a window
// holding an OpenGL widget is composed through OpenGL as a whole at every frame, which on a
// software renderer costs more than the overview itself and slows every other part of the
// window (the linked sections stepping beside it) too. The window keeps its context wherever the
// widget is moved.

#include "plot/MapLines.h"
#include "render/OverviewScene.h"

#include <QMatrix4x4>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLWindow>
#include <QWidget>

#include <array>
#include <memory>

// What the window hands the overview: the volume, the colours of the sections, the planes.
struct OverviewInput {
    const CData3D* volume = nullptr;
    CPlotSettings drawn; // a prepared picture's settings: range, levels, V/H, display options
    ColourChoice colours;
    std::array<int, 3> indices = {0, 0, 0}; // plane index per PlaneKind
    bool stretchOn = false;
    const GeoLines* coastlines = nullptr;
    long long valuesVersion = 0; // changes whenever the values change
    // The perturbation view's depth means (the view keeps them); null shows the values.
    const std::vector<double>* depthMeans = nullptr;
};

// The OpenGL window that draws the overview; OverviewWidget holds it.
class OverviewView : public QOpenGLWindow, protected QOpenGLFunctions {
    Q_OBJECT
public:
    OverviewView();
    ~OverviewView() override;

    // Takes the scene; a plane is coloured and uploaded again only when its values, its index or
    // the colour range changed.
    void ShowScene(const OverviewInput& input);
    void ResetView();
    // Orbit angles in degrees (yaw about the vertical, pitch above the horizon) and the eye's
    // distance from the box centre in units of the box's longest side.
    void SetCamera(float yaw, float pitch, float distance);
    // The view drawn now into an image of the window's size; null before the window was first
    // shown (no context yet).
    QImage Render();
    // Where a world point (east, north, up) lands in the widget, logical pixels from its
    // top-left corner.
    QPointF ToPixel(const QVector3D& world) const;
    const OverviewBox& Box() const { return box; }
    // How many plane images were coloured and uploaded so far.
    int Uploads() const { return uploads; }
    // The plane index shown per PlaneKind.
    const std::array<int, 3>& PlaneIndices() const { return input.indices; }

protected:
    void initializeGL() override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // What a plane's image was made from; a change means colouring it again.
    struct PlaneKey {
        const void* values = nullptr;
        long long version = -1;
        int nx = 0, ny = 0, nz = 0, index = -1;
        float low = 0, high = 0;
        int count = 0, manual = 0, map = 0, mode = 0, continuous = 0, noData = 0;
        bool perturbed = false;
        bool operator==(const PlaneKey&) const = default;
    };
    struct Plane {
        PlaneKey key;
        PlaneImage image;
        bool dirty = false;
        unsigned texture = 0;
        std::vector<float> strip, uv;
    };
    // Frees the textures and programs while their context is still there: it goes when the view
    // moves to another window (the dock floating, the linked layout) and when the view goes.
    void ReleaseGL();
    QMatrix4x4 ModelViewProjection() const;
    void UploadDirtyPlanes();
    void DrawPlanes(const QMatrix4x4& mvp);
    void DrawLines(const QMatrix4x4& mvp, const std::vector<float>& points, QColor colour);
    // The whole picture into the framebuffer bound now, deviceSize pixels.
    void DrawScene(QSize deviceSize);
    void DrawLabels(QPainter& painter);
    void BuildLines();

    OverviewInput input;
    OverviewBox box;
    std::array<Plane, 3> planes;
    std::vector<float> boxLines, coastLines;
    std::unique_ptr<QOpenGLShaderProgram> textured, flat;
    int uploads = 0;
    float yaw = -35, pitch = 30, distance = 3.0f;
    QPointF pan;
    QPoint lastMouse;
};

class OverviewWidget : public QWidget {
    Q_OBJECT
public:
    explicit OverviewWidget(QWidget* parent = nullptr);

    void ShowScene(const OverviewInput& input) { view->ShowScene(input); }
    void ResetView() { view->ResetView(); }
    void SetCamera(float yaw, float pitch, float distance)
    {
        view->SetCamera(yaw, pitch, distance);
    }
    // The view as a PNG at path, replacing it only once complete; false with the reason.
    bool ExportPng(const QString& path, QString* error = nullptr);
    QPointF ToPixel(const QVector3D& world) const { return view->ToPixel(world); }
    const OverviewBox& Box() const { return view->Box(); }
    int Uploads() const { return view->Uploads(); }
    const std::array<int, 3>& PlaneIndices() const { return view->PlaneIndices(); }
    // Draws the view on the screen now rather than at the next update; false when it is not on
    // the screen.
    bool PaintNow();
    OverviewView& View() { return *view; }

protected:
    // The view's own window covers the widget on the screen; a picture of the widget taken
    // without the screen (a snapshot of the main window) shows the view drawn here instead.
    void paintEvent(QPaintEvent* event) override;

private:
    OverviewView* view = nullptr;
};
