/*
 * Lists the fields of the volume-load dialogs in a platform::Form, each bound to a member of its
 * record; only "Data size" checks its answer.
 */
#include "volume/VolumeDialogs.h"

#include "platform/Dialog.h"

void CDataSize::Describe(platform::Form& form)
{
    form.caption = "Data size";
    form.Int("NX =", NX).Int("NY =", NY).Int("NZ =", NZ);
}

std::string CDataSize::Refusal() const
{
    // The labels are quoted as the form shows them; the first extent below 1 is refused, in X, Y,
    // Z order, so NX = 0 with NZ = 0 names only "NX =".
    const char* names[3] = {"\"NX =\"", "\"NY =\"", "\"NZ =\""};
    const int values[3] = {NX, NY, NZ};
    for (int a = 0; a < 3; ++a)
        if (values[a] < 1)
            return platform::ValueRefusal(names[a], "be at least 1 cell", values[a]);
    return {};
}

void CDlgAppend::Describe(platform::Form& form)
{
    form.caption = "Append data?";
    form.Radio("Append data?", Append, {"New", "Append"});
}

void CDlgComponent::Describe(platform::Form& form)
{
    form.caption = "Component selection";
    form.Radio("Component", Component, {"P-velocity", "S-velocity", "Density", "Qp", "Qs"});
}

void CDlgGetInteger::Describe(platform::Form& form)
{
    form.caption = "Get integer";
    // ReadOnly follows Prompt, so only the prompt text is locked.
    form.Prompt(Prompt).ReadOnly().Int("Value", Value);
}
