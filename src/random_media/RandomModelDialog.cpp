/*
 * Keeps the random model settings in the profile through one binding table, and converts them to
 * and from the dialog record, where e is shown in percent and a radio group with no chosen button
 * reads back as -1. Reading and writing share Bindings, so a key and its member cannot drift apart
 * between the two. Refusal checks the custom cube size itself and leaves every other range to
 * RandomModelRefusal.
 */
#include "random_media/RandomModelDialog.h"

#include "platform/Form.h"
#include "platform/TextFile.h"
#include "plot/Settings.h"
#include "random_media/RandomModelLimits.h"

#include <iterator>

namespace {

// The chosen button's index is what Confirmed stores as correlationType, so the order of these six
// labels must not change.
const char* const kCorrelationChoices[] = {"Homogeneous model", "Read velocity model",
                                           "Random noise", "Von Karman model", "Exponential model",
                                           "Gaussian model"};
// Indices 0 to 2 match ModelCellCount (128, 256, 512) and index 3 is CustomSizeIndex, so
// reordering the labels would change the cube that a stored modelSize gives.
const char* const kSizeChoices[] = {"128 * 128 *128", "256 * 256 * 256", "512 * 512 * 512",
                                    "custom size"};

// A radio value that selects no button reads back as -1.
int RadioIndex(int value, int count)
{
    // Example: with six buttons, 5 is kept, while 6 or -3 become -1.
    return value >= 0 && value < count ? value : -1;
}

} // namespace

// The twelve keys, in the order they are written, with the members that hold them.
std::vector<SettingBinding> Bindings(RandomModelSettings& s)
{
    return {FloatSetting("VonKarman_ax", s.ax),
            FloatSetting("VonKarman_ay", s.ay),
            FloatSetting("VonKarman_az", s.az),
            FloatSetting("VonKarman_e", s.e),
            FloatSetting("VonKarman_h", s.h),
            IntSetting("VonKarman_bRandomNoise", s.randomNoise),
            IntSetting("VonKarman_iFunction", s.correlationType),
            FloatSetting("VonKarman_angle", s.angle),
            IntSetting("VonKarman_model_size", s.modelSize),
            FloatSetting("VonKarman_vp", s.vp),
            FloatSetting("VonKarman_vs", s.vs),
            FloatSetting("VonKarman_density", s.density),
            IntSetting("VonKarman_custom_nx", s.customNX, 2, MaxCustomCells),
            IntSetting("VonKarman_custom_ny", s.customNY, 2, MaxCustomCells),
            IntSetting("VonKarman_custom_nz", s.customNZ, 2, MaxCustomCells)};
}

void ReadRandomModelSettings(RandomModelSettings& s)
{
    // Goes through the same bindings as the writer, so a key added to Bindings is both read and
    // written.
    ReadSettings(Bindings(s));
}

void WriteRandomModelSettings(const RandomModelSettings& s)
{
    // Bindings takes mutable members, so the writer binds a copy instead of the caller's const
    // settings.
    RandomModelSettings copy = s;
    WriteSettings(Bindings(copy));
}

int ModelCellCount(int sizeIndex)
{
    // Index 3 (custom) and -1 (no button chosen) both fall through to 128.
    switch (sizeIndex) {
    case 1:
        return 256;
    case 2:
        return 512;
    default:
        return 128;
    }
}

void CDlgRandomModel3D::Describe(platform::Form& form)
{
    form.caption = RandomModelDialogCaption;
    form.Radio("Auto correlation function", correlationType,
               {std::begin(kCorrelationChoices), std::end(kCorrelationChoices)})
        .Float("ax : correlation distance (m)", ax)
        .Float("ay : correlation distance (m)", ay)
        .Float("az : correlation distance (m)", az)
        .Float("e : standard deviation (%)", ePercent)
        .Float("h : Hurst constant", h)
        .Float("Angle between X and Z (degree)  ", angle)
        .Check("Random seed noise", randomNoise)
        .Radio("Model size", modelSize, {std::begin(kSizeChoices), std::end(kSizeChoices)})
        .Int("Custom size NX", customNX)
        .Int("Custom size NY", customNY)
        .Int("Custom size NZ", customNZ)
        .Prompt("Background")
        .Float("VP(m/sec)", vp)
        .Float("VS(m/sec)", vs)
        .Float("Density(kg/m3)", density);
}

void CDlgRandomModel3D::From(const RandomModelSettings& s)
{
    correlationType = s.correlationType;
    ax = s.ax;
    ay = s.ay;
    az = s.az;
    // The form shows percent: e = 0.1 becomes 10 here, and Confirmed divides by 100 again.
    ePercent = s.e * 100.0f;
    h = s.h;
    angle = s.angle;
    randomNoise = s.randomNoise;
    modelSize = s.modelSize;
    customNX = s.customNX, customNY = s.customNY, customNZ = s.customNZ;
    vp = s.vp;
    vs = s.vs;
    density = s.density;
}

RandomModelSettings CDlgRandomModel3D::Confirmed() const
{
    RandomModelSettings s;
    s.correlationType =
        RadioIndex(correlationType, static_cast<int>(std::size(kCorrelationChoices)));
    s.ax = ax;
    s.ay = ay;
    s.az = az;
    s.e = ePercent / 100.0f;
    s.h = h;
    s.angle = angle;
    s.randomNoise = randomNoise;
    s.modelSize = RadioIndex(modelSize, static_cast<int>(std::size(kSizeChoices)));
    s.customNX = customNX, s.customNY = customNY, s.customNZ = customNZ;
    s.vp = vp;
    s.vs = vs;
    s.density = density;
    return s;
}

std::string CDlgRandomModel3D::Refusal() const
{
    // These are the form's labels in quotes, so a refusal names the field the user sees; the
    // angle's label drops the trailing blanks it has in the form.
    static const RandomModelNames labels = {"\"ax : correlation distance (m)\"",
                                            "\"ay : correlation distance (m)\"",
                                            "\"az : correlation distance (m)\"",
                                            "\"e : standard deviation (%)\"",
                                            "\"h : Hurst constant\"",
                                            "\"Angle between X and Z (degree)\"",
                                            "\"VP(m/sec)\"",
                                            "\"VS(m/sec)\"",
                                            "\"Density(kg/m3)\""};
    // RandomModelRefusal knows nothing of cell counts, so the custom cube is checked here. The
    // check runs only while custom is chosen, so old out-of-range custom values do not block a
    // fixed size. Example: custom chosen with NZ = 1 is refused.
    if (modelSize == CustomSizeIndex)
        for (int n : {customNX, customNY, customNZ})
            if (n < 2 || n > MaxCustomCells)
                return platform::Format("\"Custom size NX\", \"NY\" and \"NZ\" must be from 2 to "
                                        "%d cells.",
                                        MaxCustomCells);
    // Confirmed turns ePercent back into a fraction, and RandomModelRefusal reports e in percent
    // again.
    return RandomModelRefusal(Confirmed(), labels);
}
