/*
 * Routes a load's messages to the Ui's message box, and each of its dialogs to RunDialog on that
 * Ui, passing back RunDialog's result.
 */
#include "shell/UiLoadDialogue.h"

#include "platform/Dialog.h"
#include "volume/VolumeDialogs.h"

void UiLoadDialogue::Tell(const std::string& text)
{
    ui.MessageBox(text);
}

bool UiLoadDialogue::Ask(CDataSize& size)
{
    return platform::RunDialog(ui, size);
}

bool UiLoadDialogue::Ask(CDlgAppend& append)
{
    return platform::RunDialog(ui, append);
}

bool UiLoadDialogue::Ask(CDlgComponent& component)
{
    return platform::RunDialog(ui, component);
}
