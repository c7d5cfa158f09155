/*
 * Gives code that looks for windows one shared spelling of each class name. The constants are
 * inline, so many source files can include the header without duplicate definitions. A name added
 * here must fit the 64-unit buffer with its terminator; the longest now, kClassImeCandidateHost,
 * has 44 characters.
 */
#pragma once
// Class names of the shell's and the system's windows that the widgets look for.
namespace norlet::platform {

// The SHELLDLL_DefView that holds the desktop's SysListView32 of icons can sit under Progman or
// under a WorkerW, so a search has to try both parents.
inline constexpr const char* kClassProgman = "Progman";
inline constexpr const char* kClassWorkerW = "WorkerW";
inline constexpr const char* kClassDefView = "SHELLDLL_DefView";
inline constexpr const char* kClassListView = "SysListView32";
inline constexpr const char* kClassTray = "Shell_TrayWnd";
inline constexpr const char* kClassSecondaryTray = "Shell_SecondaryTrayWnd";
inline constexpr const char* kClassTrayOverflow = "NotifyIconOverflowWindow";
inline constexpr const char* kClassTrayOverflowXaml = "TopLevelWindowForOverflowXamlIsland";
inline constexpr const char* kClassCoreWindow = "Windows.UI.Core.CoreWindow";
// #32770 is the class Windows gives its standard dialog boxes.
inline constexpr const char* kClassDialog = "#32770";
inline constexpr const char* kClassIme = "IME";
inline constexpr const char* kClassMsctfIme = "MSCTFIME UI";
inline constexpr const char* kClassCandidate = "CandidateWindow";
inline constexpr const char* kClassCicero = "CiceroUIWndFrame";
inline constexpr const char* kClassImeCandidateHost = "Microsoft.IME.UIManager.CandidateWindow.Host";
inline constexpr const char* kClassSogouUi = "SoWB_UI";
inline constexpr const char* kClassSogouStatus = "SoWB_Status";
inline constexpr const char* kClassSogouTsf = "Sogou_TSF_UI";
inline constexpr const char* kClassHandwriting = "ShellHandwritingCanvas";
inline constexpr const char* kClassEdit = "Edit";

// Class-name buffers of the callers hold 64 UTF-16 units with the terminator.
inline constexpr int kClassNameBuffer = 64;

}  // namespace norlet::platform
