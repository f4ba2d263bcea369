/*
 * Holds the fixed lists that tests compare the built menu, toolbar and accelerator table against.
 * There is one function per list. Each builds its table once, as a function-local static, on the
 * first call and returns it by const reference, so every test reads the same unchanging copy. No
 * function depends on another or needs calls in any order.
 */
#pragma once
// The main menu, toolbar and accelerators exactly as the program must show them, written out by
// hand (not taken from the command table), so that a changed text, id, separator, check mark or
// key fails a test. One line per item: "<id> <text>" for a command ("[x]" when initially
// checked), "---" for a separator, "> <text>" opening a submenu, indented two blanks per level.

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// Nesting comes only from indentation: a "> " line owns the deeper lines that follow it, up to the
// next line at its own depth or less. So "  > 3D FD" holds the four-blank lines from 32783 to
// 32814, and "  32900 &Import..." is back in File. A key shown in the menu follows a tab, as
// "Ctrl+N" does in "  57600 &New\tCtrl+N".
inline const std::vector<std::string>& ExpectedMenuOutline()
{
    // A function-local static is built once, on first use, and the language makes that first build
    // safe to reach from several threads, so the reference returned stays valid for the whole run.
    static const std::vector<std::string> outline = {
        "> &File",
        "  57600 &New\tCtrl+N",
        "  57601 &Open...\tCtrl+O",
        "  57603 &Save\tCtrl+S",
        "  57604 Save &As...",
        "  ---",
        "  32782 Open binary file(no header)",
        "  32799 Open raytracing model",
        "  > 3D Tomography",
        "    32781 Open aft file",
        "  > 3D FD",
        "    32783 Velocity model (binary file, with header)",
        "    32784 Append all files",
        "    ---",
        "    32792 Extract 2D slice",
        "    32814 Read stretch information [x]",
        "  32900 &Import...",
        "  32901 Ex&port...",
        "  32924 Export picture...",
        "  32931 Save section as data...",
        "  ---",
        "  57607 &Print...\tCtrl+P",
        "  57609 Print Pre&view",
        "  57606 P&rint Setup...",
        "  ---",
        "  57616 Recent File",
        "  ---",
        "  57665 E&xit",
        "> &Edit",
        "  57643 &Undo\tCtrl+Z",
        "  57644 &Redo",
        "  ---",
        "  32829 Medien filter",
        "  32929 Crop...",
        "  32930 Resample...",
        "  ---",
        "  32925 Clear volume",
        "> &View",
        "  59392 &Toolbar",
        "  59393 &Status Bar",
        "  ---",
        "  32785 Stretch Z direction [x]",
        "  32786 Setup stretch",
        "  32788 Scale",
        "  32787 Contour setup",
        "  32793 Axis setup",
        "  32796 Monochrome [x]",
        "  32797 km [x]",
        "  ---",
        "  32789 Setup origin location",
        "  ---",
        "  32910 Fit to window\tCtrl+F",
        "  > Colour map",
        "    32911 Classic",
        "    32912 Monochrome",
        "    32913 viridis",
        "    32914 cividis",
        "    32915 magma",
        "    32916 Blue-white-red",
        "    32917 turbo",
        "    ---",
        "    32962 Reversed",
        "  32918 Continuous shading",
        "  32919 Clip to percentiles...",
        "  32920 Symmetric about zero",
        "  32926 No-data colour...",
        "  32927 Coastlines and borders",
        "  32970 Value title...",
        "  32971 Perturbation from depth mean",
        "  32973 Perturbation reference...",
        "  32972 Round ticks",
        "  ---",
        "  32923 Histogram",
        "  ---",
        "  32960 Linked sections",
        "  32961 Play through planes",
        "  32950 3D &overview",
        "  32951 Reset 3D view",
        "  32952 Export 3D view...",
        "  32953 Section along a &line",
        "> Processing",
        "  32820 Pick data along horizontal axis",
        "  32824 Set min. value to pick",
        "  ---",
        "  32822 Save picked data",
        "> Model",
        "  32815 Property",
        "  ---",
        "  > Create model",
        "    32811 VonKarman auto-correlation model",
        "    32812 VonKarman random model",
        "    ---",
        "    32813 VonKarman random model for FD3D",
        "    ---",
        "    32802 Random velocity model",
        "    32803 Impluse velocity model",
        "    ---",
        "    32780 Test data",
        "  32928 Perturb the current model…",
        "  ---",
        "  32791 Get data",
        "  32798 Calculating AVS",
        "> Finite-difference model",
        "  32790 Extract 1D model",
        "  ---",
        "  32794 Open velocity model file",
        "  32795 Open Japan map",
        "> Fourier analysis",
        "  32805 Forward transform",
        "  32807 Inverse transform",
        "  ---",
        "  32809 Auto correlation",
        "> &Help (right)",
        "  57667 &Help Topics",
        "  ---",
        "  57664 &About Kalder...",
    };
    return outline;
}

// The 15 toolbar buttons, left to right.
inline const std::vector<int>& ExpectedToolbar()
{
    // The order is the left-to-right position, not sorted: 32775 comes before 32773. The buttons
    // 32771 to 32779 have no line in the menu outline, so only this list checks them.
    static const std::vector<int> ids = {57600, 57601, 57603, 57607, 57643, 57644, 32771, 32772,
                                         32775, 32776, 32773, 32774, 32777, 32779, 32778};
    return ids;
}

// Every accelerator key with its command.
// The described keys, then the viewer's stepping keys: next, previous (with the arrow keys),
// first and last plane, and the usual redo keys.
inline const std::vector<std::pair<std::string, int>>& ExpectedAccelerators()
{
    // A vector of pairs, not a map, because one command can have several keys: 57643 has both
    // Ctrl+Z and Alt+Backspace, and 32772 has PgDown, Down and Right. The menu shows only some
    // keys after a tab: 32793 "Axis setup" has none, yet Ctrl+A reaches it here. So the 27 pairs
    // must be checked apart from the outline.
    static const std::vector<std::pair<std::string, int>> keys = {
        {"Ctrl+N", 57600},       {"Ctrl+O", 57601},      {"Ctrl+S", 57603},
        {"Ctrl+P", 57607},       {"Ctrl+Z", 57643},      {"Alt+Backspace", 57643},
        {"Ctrl+C", 57634},       {"Ctrl+Insert", 57634}, {"Ctrl+X", 57635},
        {"Shift+Delete", 57635}, {"Ctrl+V", 57637},      {"Shift+Insert", 57637},
        {"F6", 57680},           {"Shift+F6", 57681},    {"F1", 57670},
        {"Shift+F1", 57669},     {"Ctrl+A", 32793},      {"PgDown", 32772},
        {"Down", 32772},         {"Right", 32772},       {"PgUp", 32771},
        {"Up", 32771},           {"Left", 32771},        {"Home", 32921},
        {"End", 32922},          {"Ctrl+Y", 57644},      {"Ctrl+Shift+Z", 57644}};
    return keys;
}

} // namespace testing_support
