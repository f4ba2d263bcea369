/*
 * Draws the 3D overview: an OpenGL window embedded in a plain widget through a window container,
 * showing the three chosen planes as textured strips inside a wire box, with coastlines on its top
 * face and axis labels. ShowScene stores the input, rebuilds a plane's image only when its key
 * changes and marks it dirty; textures are uploaded at the next draw. DrawScene serves both the
 * on-screen paintGL and Render, which draws into an offscreen framebuffer for widget painting and
 * PNG export. Mouse drags rotate or pan and the wheel zooms, all through SetCamera. The GL objects
 * are released when the context goes and rebuilt in initializeGL.
 */
#include "OverviewWidget.h"

#include "render_qt/RenderToFile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLPaintDevice>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// The textured pair draws the plane strips with the texture's colour and alpha forced to 1; the
// flat pair draws lines in one uniform colour.
const char* TexturedVertex = R"(
attribute highp vec3 position;
attribute highp vec2 texcoord;
uniform highp mat4 mvp;
varying highp vec2 uv;
void main() { uv = texcoord; gl_Position = mvp * vec4(position, 1.0); }
)";
const char* TexturedFragment = R"(
uniform sampler2D image;
varying highp vec2 uv;
void main() { gl_FragColor = vec4(texture2D(image, uv).rgb, 1.0); }
)";
const char* FlatVertex = R"(
attribute highp vec3 position;
uniform highp mat4 mvp;
void main() { gl_Position = mvp * vec4(position, 1.0); }
)";
const char* FlatFragment = R"(
uniform lowp vec4 colour;
void main() { gl_FragColor = colour; }
)";

// The camera ResetView returns to: yaw and pitch in degrees, distance along the view axis in box
// coordinates.
constexpr float DefaultYaw = -35, DefaultPitch = 30, DefaultDistance = 3.0f;

std::vector<float> ToFloats(const std::vector<double>& points)
{
    // Element by element to float, the type the attribute arrays take.
    return std::vector<float>(points.begin(), points.end());
}

// Texture coordinates of a plane strip: the image's top row at the first pair of points.
std::vector<float> StripUv(std::size_t points)
{
    std::vector<float> uv;
    // points is a vertex count, and each pair of vertices is one rung of the strip, u 0 then u 1.
    // Six vertices make three pairs at t 0, 0.5 and 1; a single pair gets t 0, avoiding a division
    // by zero.
    const std::size_t pairs = points / 2;
    for (std::size_t k = 0; k < pairs; ++k) {
        const float t = pairs > 1 ? float(k) / float(pairs - 1) : 0.0f;
        uv.insert(uv.end(), {0.0f, t, 1.0f, t});
    }
    return uv;
}

QString AxisText(const std::string& title, const std::string& unit)
{
    // With title "Depth" and unit "km" this gives "Depth (km)"; an empty unit leaves the title
    // alone.
    return QString::fromStdString(unit.empty() ? title : title + " (" + unit + ")");
}

} // namespace

OverviewWidget::OverviewWidget(QWidget* parent) : QWidget(parent), view(new OverviewView)
{
    setMinimumSize(200, 150);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The container owns the view from here on.
    layout->addWidget(QWidget::createWindowContainer(view, this));
}

void OverviewWidget::paintEvent(QPaintEvent*)
{
    // A null image (view not yet initialised, or no framebuffer) leaves the widget unpainted.
    const QImage image = view->Render();
    if (image.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, image);
}

bool OverviewWidget::PaintNow()
{
    if (!view->isExposed())
        return false;
    // Sending the update request directly makes the window paint now rather than on a later pass
    // of the event loop; false when it is not on screen.
    view->update();
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(view, &request);
    return true;
}

bool OverviewWidget::ExportPng(const QString& path, QString* error)
{
    const QImage image = view->Render();
    // Encoded in memory first, so a failed render or encoding writes nothing to path.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG")) {
        if (error)
            *error = "the 3D view could not be drawn";
        return false;
    }
    std::string reason;
    if (SaveBytesReplacing(path.toStdString(), bytes.constData(), std::size_t(bytes.size()),
                           &reason))
        return true;
    if (error)
        *error = QString::fromStdString(reason);
    return false;
}

OverviewView::OverviewView()
{
    QSurfaceFormat format = requestedFormat();
    // The depth buffer lets the depth test sort planes and lines.
    format.setDepthBufferSize(24);
    setFormat(format);
    // The keys stay with the main window: they step the planes shown here.
    setFlag(Qt::WindowDoesNotAcceptFocus);
}

OverviewView::~OverviewView()
{
    ReleaseGL();
}

void OverviewView::ReleaseGL()
{
    // With no context, no textures or programs were ever made.
    if (!context())
        return;
    makeCurrent();
    for (Plane& p : planes) {
        if (p.texture)
            glDeleteTextures(1, &p.texture);
        p.texture = 0;
        // Planes with pixels stay dirty so a new context uploads them again.
        p.dirty = !p.image.pixels.empty();
    }
    textured.reset();
    flat.reset();
    doneCurrent();
}

void OverviewView::ShowScene(const OverviewInput& given)
{
    input = given;
    const CData3D* v = input.volume;
    // No volume gives an empty box, and so empty images and strips for all three planes.
    box = v ? MakeOverviewBox(*v, input.drawn.VHRatio, input.stretchOn) : OverviewBox{};
    for (int kind = 0; kind < 3; ++kind) {
        Plane& p = planes[kind];
        PlaneKey key;
        if (v && !box.Empty()) {
            const CPlotSettings& s = input.drawn;
            key = {v->Values,
                   input.valuesVersion,
                   v->NX,
                   v->NY,
                   v->NZ,
                   input.indices[kind],
                   s.ContourMin,
                   s.ContourMax,
                   s.ContourCount,
                   s.ManualContour,
                   input.colours.colourMap,
                   input.colours.colourMode,
                   input.colours.continuousShading,
                   s.Display.NoDataColour,
                   input.depthMeans != nullptr};
        }
        // Any change in the values, their version, extents, plane index, colour range, map, mode,
        // shading, no-data colour or perturbation reference remakes the image; otherwise image and
        // texture are reused.
        if (!(key == p.key)) {
            p.key = key;
            p.image = v && !box.Empty() ? MakePlaneImage(*v, kind, input.indices[kind], input.drawn,
                                                         input.colours, input.depthMeans)
                                        : PlaneImage{};
            p.dirty = true;
        }
        // The strip is rebuilt every time: the box follows the height ratio and stretch, which the
        // key does not hold.
        p.strip = p.image.pixels.empty() ? std::vector<float>{}
                                         : ToFloats(PlaneStrip(box, kind, p.image.layer));
        p.uv = StripUv(p.strip.size() / 3);
    }
    BuildLines();
    update();
}

void OverviewView::BuildLines()
{
    boxLines.clear();
    coastLines.clear();
    if (box.Empty())
        return;
    // Each (a, b) adds one edge along each axis: 4 × 3 = 12 edges, 24 vertices, 72 floats.
    const float e[2] = {float(box.east0), float(box.east1)};
    const float n[2] = {float(box.north0), float(box.north1)};
    const float u[2] = {float(box.bottom), float(box.top)};
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) {
            boxLines.insert(boxLines.end(), {e[0], n[a], u[b], e[1], n[a], u[b]});
            boxLines.insert(boxLines.end(), {e[a], n[0], u[b], e[a], n[1], u[b]});
            boxLines.insert(boxLines.end(), {e[a], n[b], u[0], e[a], n[b], u[1]});
        }
    if (input.coastlines && input.volume) {
        const std::vector<double> flat2 = TopFaceLines(box, *input.volume, *input.coastlines);
        // TopFaceLines gives X, Y pairs; each is lifted to the top height, and an odd last value
        // is dropped.
        for (std::size_t k = 0; k + 1 < flat2.size(); k += 2)
            coastLines.insert(coastLines.end(), {float(flat2[k]), float(flat2[k + 1]), u[1]});
    }
}

void OverviewView::ResetView()
{
    SetCamera(DefaultYaw, DefaultPitch, DefaultDistance);
    pan = {};
    update();
}

void OverviewView::SetCamera(float y, float p, float d)
{
    yaw = y;
    // Pitch stays within straight up to straight down and distance within 0.3 to 50, inside the
    // far plane of 100; yaw is unbounded.
    pitch = std::clamp(p, -90.0f, 90.0f);
    distance = std::clamp(d, 0.3f, 50.0f);
    update();
}

QMatrix4x4 OverviewView::ModelViewProjection() const
{
    QMatrix4x4 m;
    // A zero height falls back to a square aspect.
    const float aspect = height() > 0 ? float(width()) / float(height()) : 1.0f;
    // 30 degrees across the narrower side, so a tall narrow dock shows the whole box too.
    const double halfTan = std::tan(15.0 * M_PI / 180.0);
    // For aspect 0.5, atan(tan 15° / 0.5) ≈ 28.2°, so the vertical angle is about 56.4° while the
    // horizontal stays 30°.
    const float fovY =
        aspect >= 1 ? 30.0f : float(2.0 * std::atan(halfTan / aspect) * 180.0 / M_PI);
    m.perspective(fovY, aspect, 0.05f, 100.0f);
    // The points are turned by yaw about up, then tilted, then pushed away and panned, so panning
    // moves in the screen plane.
    m.translate(float(pan.x()), float(pan.y()), -distance);
    // Pitch 0 looks north along the horizon, 90 straight down; yaw turns the box about up.
    m.rotate(pitch - 90.0f, 1, 0, 0);
    m.rotate(yaw, 0, 0, 1);
    return m;
}

QPointF OverviewView::ToPixel(const QVector3D& world) const
{
    const QVector3D ndc = ModelViewProjection().map(world);
    // Normalised device coordinates to logical pixels, y flipped: (0, 0) lands at the widget's
    // centre.
    return {(ndc.x() + 1) * 0.5 * width(), (1 - ndc.y()) * 0.5 * height()};
}

void OverviewView::initializeGL()
{
    initializeOpenGLFunctions();
    // initializeGL runs again for each new context; the unique connection keeps ReleaseGL from
    // being connected twice.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &OverviewView::ReleaseGL,
            Qt::UniqueConnection);
    textured = std::make_unique<QOpenGLShaderProgram>();
    textured->addShaderFromSourceCode(QOpenGLShader::Vertex, TexturedVertex);
    textured->addShaderFromSourceCode(QOpenGLShader::Fragment, TexturedFragment);
    // Bound before linking, so DrawPlanes can use locations 0 and 1.
    textured->bindAttributeLocation("position", 0);
    textured->bindAttributeLocation("texcoord", 1);
    textured->link();
    flat = std::make_unique<QOpenGLShaderProgram>();
    flat->addShaderFromSourceCode(QOpenGLShader::Vertex, FlatVertex);
    flat->addShaderFromSourceCode(QOpenGLShader::Fragment, FlatFragment);
    flat->bindAttributeLocation("position", 0);
    flat->link();
    // Textures of an earlier context are gone with it.
    for (Plane& p : planes) {
        p.texture = 0;
        p.dirty = !p.image.pixels.empty();
    }
}

void OverviewView::UploadDirtyPlanes()
{
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (Plane& p : planes) {
        if (!p.dirty)
            continue;
        // Cleared for empty images too; their strips are empty, so DrawPlanes skips any old
        // texture.
        p.dirty = false;
        if (p.image.pixels.empty())
            continue;
        // A name is made only the first time, or after a new context zeroed it.
        if (!p.texture)
            glGenTextures(1, &p.texture);
        glBindTexture(GL_TEXTURE_2D, p.texture);
        // One texel per cell, not smoothed, as the sections draw them.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // A plane larger than the card's largest texture is shown with every k-th cell.
        GLint largest = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
        const PlaneImage shown = ReducedPlaneImage(p.image, largest);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, shown.width, shown.height, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, shown.pixels.data());
        // Counts every texture upload.
        ++uploads;
    }
    // The painter's glyph uploads expect the default row alignment.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void OverviewView::DrawPlanes(const QMatrix4x4& mvp)
{
    textured->bind();
    textured->setUniformValue("mvp", mvp);
    textured->setUniformValue("image", 0);
    glActiveTexture(GL_TEXTURE0);
    for (const Plane& p : planes) {
        if (!p.texture || p.strip.empty())
            continue;
        glBindTexture(GL_TEXTURE_2D, p.texture);
        textured->enableAttributeArray(0);
        textured->enableAttributeArray(1);
        textured->setAttributeArray(0, p.strip.data(), 3);
        textured->setAttributeArray(1, p.uv.data(), 2);
        // Three floats per vertex.
        glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<int>(p.strip.size() / 3));
    }
    textured->disableAttributeArray(0);
    textured->disableAttributeArray(1);
    textured->release();
}

void OverviewView::DrawLines(const QMatrix4x4& mvp, const std::vector<float>& points, QColor colour)
{
    if (points.empty())
        return;
    flat->bind();
    flat->setUniformValue("mvp", mvp);
    flat->setUniformValue("colour", colour);
    flat->enableAttributeArray(0);
    flat->setAttributeArray(0, points.data(), 3);
    glDrawArrays(GL_LINES, 0, static_cast<int>(points.size() / 3));
    flat->disableAttributeArray(0);
    flat->release();
}

void OverviewView::paintGL()
{
    // In device pixels: 400 × 300 at ratio 2 gives an 800 × 600 viewport.
    DrawScene(size() * devicePixelRatio());
}

void OverviewView::DrawScene(QSize deviceSize)
{
    glViewport(0, 0, deviceSize.width(), deviceSize.height());
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // A non-empty box implies a volume, which DrawLabels dereferences; an empty one leaves only
    // the white clear.
    if (box.Empty())
        return;
    UploadDirtyPlanes();
    glEnable(GL_DEPTH_TEST);
    // Coastlines lie on the top face, where an XY plane at Z index 0 lies too: equal depths pass.
    glDepthFunc(GL_LEQUAL);
    const QMatrix4x4 mvp = ModelViewProjection();
    DrawPlanes(mvp);
    DrawLines(mvp, coastLines, QColor(0, 0, 0));
    DrawLines(mvp, boxLines, QColor(60, 60, 60));
    glDisable(GL_DEPTH_TEST);
    // Into the framebuffer bound now: the window's, or an export's.
    QOpenGLPaintDevice device(deviceSize);
    device.setDevicePixelRatio(devicePixelRatio());
    QPainter painter(&device);
    // With depth testing off, the labels lie over everything.
    DrawLabels(painter);
}

void OverviewView::DrawLabels(QPainter& painter)
{
    const CData3D& v = *input.volume;
    const float e0 = box.east0, e1 = box.east1, n0 = box.north0, n1 = box.north1;
    const float top = box.top, bottom = box.bottom;
    // At most six significant digits.
    auto number = [](double x) { return QString::number(x, 'g', 6); };
    auto label = [&](QVector3D at, const QString& text) {
        const QPointF p = ToPixel(at);
        // A 300 × 20 rectangle centred on the projected point.
        painter.drawText(QRectF(p.x() - 150, p.y() - 10, 300, 20), Qt::AlignCenter, text);
    };
    painter.setPen(Qt::black);
    // Last coordinate is start plus (N − 1) steps plus shift: StartY 0, NY 11, StepY 0.5, no shift
    // gives 5.
    const double lastY = v.StartY + (v.NY - 1) * double(v.StepY) + v.ShiftY;
    const double lastX = v.StartX + (v.NX - 1) * double(v.StepX) + v.ShiftX;
    const double lastZ = v.StartZ + (v.NZ - 1) * double(v.StepZ) + v.ShiftZ;
    // Each axis along its own edge, so no two labels share a corner: Y along the south edge
    // of the top face, X along the east edge of the bottom face, Z down the north-west edge.
    label({0.5f * (e0 + e1), n0, top}, AxisText(v.TitleY, v.UnitY));
    label({e0, n0, top}, number(v.StartY + v.ShiftY));
    label({e1, n0, top}, number(lastY));
    label({e1, 0.5f * (n0 + n1), bottom}, AxisText(v.TitleX, v.UnitX));
    label({e1, n0, bottom}, number(v.StartX + v.ShiftX));
    label({e1, n1, bottom}, number(lastX));
    label({e0, n1, 0.5f * (top + bottom)}, AxisText(v.TitleZ, v.UnitZ));
    label({e0, n1, top}, number(v.StartZ + v.ShiftZ));
    label({e0, n1, bottom}, number(lastZ));
}

QImage OverviewView::Render()
{
    // Not valid before the window's context was initialised.
    if (!isValid())
        return {};
    makeCurrent();
    const QSize size = this->size() * devicePixelRatio();
    QImage image;
    {
        // Scoped so the framebuffer is destroyed while the context is still current.
        QOpenGLFramebufferObject target(size, QOpenGLFramebufferObject::CombinedDepthStencil);
        if (target.isValid() && target.bind()) {
            DrawScene(size);
            // RGB32 drops the alpha channel.
            image = target.toImage().convertToFormat(QImage::Format_RGB32);
            target.release();
        }
    }
    doneCurrent();
    // The ratio lets a drawImage at (0, 0) in logical coordinates cover the widget exactly.
    image.setDevicePixelRatio(devicePixelRatio());
    return image;
}

void OverviewView::mousePressEvent(QMouseEvent* event)
{
    // A press only records where the drag starts; moves are measured from it.
    lastMouse = event->position().toPoint();
}

void OverviewView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const QPoint d = at - lastMouse;
    lastMouse = at;
    // Right or middle button, or Shift with left, pans; the left button alone rotates.
    const bool panning =
        (event->buttons() & (Qt::RightButton | Qt::MiddleButton)) ||
        ((event->buttons() & Qt::LeftButton) && (event->modifiers() & Qt::ShiftModifier));
    if (panning) {
        // A pixel moves the box by its share of the visible height at the box's distance.
        const double perPixel =
            2.0 * distance * std::tan(15.0 * M_PI / 180.0) / std::max(height(), 1);
        // Screen y grows downward, world y upward.
        pan += QPointF(d.x() * perPixel, -d.y() * perPixel);
        update();
    } else if (event->buttons() & Qt::LeftButton) {
        // Half a degree per pixel; dragging down raises the pitch towards looking straight down.
        SetCamera(yaw + 0.5f * d.x(), pitch + 0.5f * d.y(), distance);
    }
}

void OverviewView::wheelEvent(QWheelEvent* event)
{
    // 120 per notch: one notch forward takes distance 3 to 2.55, one back to about 3.53.
    const double notches = event->angleDelta().y() / 120.0;
    SetCamera(yaw, pitch, distance * float(std::pow(0.85, notches)));
    event->accept();
}
