/*
 * Gives Win32 numbers as typed constants without needing the Windows headers, since only cstdint
 * is included. Handles and message parameters are plain integers here, so the compiler will not
 * catch a handle passed as another number of the same type. Flags within one group are meant to be
 * combined with |, while commands, indices and codes are single choices. The helpers at the end
 * pack and unpack the 16-bit halves of message parameters.
 */
#pragma once
// The window manager's numbers: handles, messages, styles, flags, hook and
// event kinds, compositor attributes and result codes, with the values the
// feature code was written against.
#include <cstdint>

namespace norlet::platform {

using Hwnd = std::uint64_t;  // 0 is the null handle
using Msg = std::uint32_t;
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;
using HResult = std::uint32_t;

// Pseudo-handles for set_window_pos's insert-after argument.
inline constexpr Hwnd kHwndTop = 0;
// A pseudo-handle that shares its type with real handles, so it has meaning only as an
// insert-after argument.
inline constexpr Hwnd kHwndBottom = 1;
// Hwnd is unsigned and 64 bits wide, so -1 wraps to 0xFFFFFFFFFFFFFFFF.
inline constexpr Hwnd kHwndTopmost = static_cast<Hwnd>(-1);
inline constexpr Hwnd kHwndNoTopmost = static_cast<Hwnd>(-2);

// set_window_pos flags.
inline constexpr std::uint32_t kSwpNoSize = 0x0001;
inline constexpr std::uint32_t kSwpNoMove = 0x0002;
// Without this flag the insert-after argument takes effect, and a zero there means kHwndTop, so a
// mere move would also raise the window.
inline constexpr std::uint32_t kSwpNoZOrder = 0x0004;
inline constexpr std::uint32_t kSwpNoRedraw = 0x0008;
// Without it, the positioning call may activate the window and take the focus from the user.
inline constexpr std::uint32_t kSwpNoActivate = 0x0010;
// Forces a kWmNcCalcSize even when the size is unchanged; needed after a style change, because the
// frame's measurements are cached.
inline constexpr std::uint32_t kSwpFrameChanged = 0x0020;
inline constexpr std::uint32_t kSwpShowWindow = 0x0040;
inline constexpr std::uint32_t kSwpHideWindow = 0x0080;
inline constexpr std::uint32_t kSwpNoCopyBits = 0x0100;
inline constexpr std::uint32_t kSwpNoOwnerZOrder = 0x0200;
inline constexpr std::uint32_t kSwpNoSendChanging = 0x0400;
// Posts the request to the thread that owns the window, so the caller does not block on a hung
// one.
inline constexpr std::uint32_t kSwpAsyncWindowPos = 0x4000;

// show_window commands.
inline constexpr int kSwHide = 0;
inline constexpr int kSwShowNormal = 1;
inline constexpr int kSwShowMinimized = 2;
inline constexpr int kSwShowMaximized = 3;
// Shows the window at its most recent size and position, like kSwShowNormal but without activating
// it.
inline constexpr int kSwShowNoActivate = 4;
inline constexpr int kSwShow = 5;
inline constexpr int kSwMinimize = 6;
inline constexpr int kSwShowMinNoActive = 7;
// Keeps the current size and state, like kSwShow but without activation.
inline constexpr int kSwShowNa = 8;
inline constexpr int kSwRestore = 9;

// Window styles.
inline constexpr std::uint32_t kWsOverlapped = 0x00000000;
inline constexpr std::uint32_t kWsPopup = 0x80000000;
// Not to be combined with kWsPopup.
inline constexpr std::uint32_t kWsChild = 0x40000000;
inline constexpr std::uint32_t kWsMinimize = 0x20000000;
inline constexpr std::uint32_t kWsVisible = 0x10000000;
inline constexpr std::uint32_t kWsDisabled = 0x08000000;
inline constexpr std::uint32_t kWsClipSiblings = 0x04000000;
inline constexpr std::uint32_t kWsClipChildren = 0x02000000;
inline constexpr std::uint32_t kWsMaximize = 0x01000000;
// Two bits, kWsBorder | kWsDlgFrame: test it with (style & kWsCaption) == kWsCaption, as a nonzero
// result may come from a border alone.
inline constexpr std::uint32_t kWsCaption = 0x00C00000;
inline constexpr std::uint32_t kWsBorder = 0x00800000;
inline constexpr std::uint32_t kWsDlgFrame = 0x00400000;
inline constexpr std::uint32_t kWsSysMenu = 0x00080000;
inline constexpr std::uint32_t kWsThickFrame = 0x00040000;
inline constexpr std::uint32_t kWsMinimizeBox = 0x00020000;
inline constexpr std::uint32_t kWsMaximizeBox = 0x00010000;
// The sum of caption, system menu, thick frame and both box styles: 0xC00000 + 0x80000 + 0x40000 +
// 0x20000 + 0x10000.
inline constexpr std::uint32_t kWsOverlappedWindow = 0x00CF0000;

// Extended styles.
inline constexpr std::uint32_t kWsExTopmost = 0x00000008;
inline constexpr std::uint32_t kWsExTransparent = 0x00000020;
// Keeps the window off the taskbar and out of the Alt+Tab list.
inline constexpr std::uint32_t kWsExToolWindow = 0x00000080;
inline constexpr std::uint32_t kWsExAppWindow = 0x00040000;
inline constexpr std::uint32_t kWsExLayered = 0x00080000;
inline constexpr std::uint32_t kWsExNoRedirectionBitmap = 0x00200000;
// A click does not bring such a window to the foreground.
inline constexpr std::uint32_t kWsExNoActivate = 0x08000000;

// Class styles.
inline constexpr std::uint32_t kCsVRedraw = 0x0001;
inline constexpr std::uint32_t kCsHRedraw = 0x0002;
// Windows of a class without this style get no kWmLButtonDblClk, just a second kWmLButtonDown.
inline constexpr std::uint32_t kCsDblClks = 0x0008;

// Window long indices.
inline constexpr int kGwlpWndProc = -4;
inline constexpr int kGwlStyle = -16;
inline constexpr int kGwlExStyle = -20;
inline constexpr int kGwlpUserData = -21;

// get_window relations and get_ancestor kinds.
inline constexpr int kGwHwndFirst = 0;
inline constexpr int kGwHwndLast = 1;
inline constexpr int kGwHwndNext = 2;
inline constexpr int kGwHwndPrev = 3;
inline constexpr int kGwOwner = 4;
inline constexpr int kGwChild = 5;
inline constexpr int kGaParent = 1;
inline constexpr int kGaRoot = 2;
// Follows owners as well as parents, whereas kGaRoot climbs parents alone and stops at an owned
// popup.
inline constexpr int kGaRootOwner = 3;

// Messages.
inline constexpr Msg kWmNull = 0x0000;
inline constexpr Msg kWmCreate = 0x0001;
inline constexpr Msg kWmDestroy = 0x0002;
inline constexpr Msg kWmMove = 0x0003;
inline constexpr Msg kWmSize = 0x0005;
inline constexpr Msg kWmActivate = 0x0006;
inline constexpr Msg kWmSetFocus = 0x0007;
inline constexpr Msg kWmKillFocus = 0x0008;
inline constexpr Msg kWmPaint = 0x000F;
inline constexpr Msg kWmClose = 0x0010;
// Ends the message loop and is never delivered to a window procedure.
inline constexpr Msg kWmQuit = 0x0012;
inline constexpr Msg kWmEraseBkgnd = 0x0014;
inline constexpr Msg kWmShowWindow = 0x0018;
inline constexpr Msg kWmSetCursor = 0x0020;
inline constexpr Msg kWmMouseActivate = 0x0021;
inline constexpr Msg kWmGetMinMaxInfo = 0x0024;
// Sent before the change is applied, so the handler can still edit the WindowPos behind lParam.
inline constexpr Msg kWmWindowPosChanging = 0x0046;
inline constexpr Msg kWmWindowPosChanged = 0x0047;
inline constexpr Msg kWmStyleChanging = 0x007C;
inline constexpr Msg kWmStyleChanged = 0x007D;
// Arrives before kWmCreate despite its higher number.
inline constexpr Msg kWmNcCreate = 0x0081;
// Arrives after kWmDestroy, as the window's last message, so per-window state must live until
// here.
inline constexpr Msg kWmNcDestroy = 0x0082;
inline constexpr Msg kWmNcCalcSize = 0x0083;
inline constexpr Msg kWmNcHitTest = 0x0084;
inline constexpr Msg kWmNcActivate = 0x0086;
inline constexpr Msg kWmKeyDown = 0x0100;
inline constexpr Msg kWmKeyUp = 0x0101;
// Sent instead of kWmKeyDown while Alt is held, and for F10.
inline constexpr Msg kWmSysKeyDown = 0x0104;
inline constexpr Msg kWmSysKeyUp = 0x0105;
inline constexpr Msg kWmSysCommand = 0x0112;
inline constexpr Msg kWmTimer = 0x0113;
inline constexpr Msg kWmCtlColorEdit = 0x0133;
inline constexpr Msg kWmMouseMove = 0x0200;
inline constexpr Msg kWmLButtonDown = 0x0201;
inline constexpr Msg kWmLButtonUp = 0x0202;
// Takes the place of the second press: a double click arrives as down, up, double click, up.
inline constexpr Msg kWmLButtonDblClk = 0x0203;
inline constexpr Msg kWmRButtonDown = 0x0204;
inline constexpr Msg kWmRButtonUp = 0x0205;
inline constexpr Msg kWmMButtonDown = 0x0207;
inline constexpr Msg kWmMButtonUp = 0x0208;
// wParam carries the hot key's id; lParam has the modifiers in its low word and the virtual key in
// its high word.
inline constexpr Msg kWmHotKey = 0x0312;
inline constexpr Msg kWmDwmCompositionChanged = 0x031E;
inline constexpr Msg kWmUser = 0x0400;
inline constexpr Msg kWmApp = 0x8000;

// System commands (the low four bits of the command code are the system's own).
inline constexpr WParam kScMinimize = 0xF020;
inline constexpr WParam kScMaximize = 0xF030;
inline constexpr WParam kScClose = 0xF060;
inline constexpr WParam kScRestore = 0xF120;
// Apply it before comparing: 0xF063 & 0xFFF0 gives 0xF060, which is kScClose.
inline constexpr WParam kScCommandMask = 0xFFF0;

// WM_SIZE kinds, WM_ACTIVATE states, WM_MOUSEACTIVATE answers, hit-test codes.
inline constexpr WParam kSizeRestored = 0;
inline constexpr WParam kSizeMinimized = 1;
inline constexpr WParam kSizeMaximized = 2;
inline constexpr WParam kWaInactive = 0;
inline constexpr WParam kWaActive = 1;
inline constexpr WParam kWaClickActive = 2;
inline constexpr LResult kMaActivate = 1;
// The "eat" answers also discard the mouse message that caused the activation.
inline constexpr LResult kMaActivateAndEat = 2;
inline constexpr LResult kMaNoActivate = 3;
inline constexpr LResult kMaNoActivateAndEat = 4;
inline constexpr LResult kHtClient = 1;

// Mouse key state flags in wParam of mouse messages.
inline constexpr WParam kMkLButton = 0x0001;
inline constexpr WParam kMkRButton = 0x0002;
inline constexpr WParam kMkMButton = 0x0010;

// Virtual keys.
inline constexpr int kVkLButton = 0x01;
inline constexpr int kVkRButton = 0x02;
inline constexpr int kVkMButton = 0x04;
inline constexpr int kVkBack = 0x08;
inline constexpr int kVkReturn = 0x0D;
inline constexpr int kVkShift = 0x10;
inline constexpr int kVkControl = 0x11;
// The Alt key.
inline constexpr int kVkMenu = 0x12;
inline constexpr int kVkEscape = 0x1B;
inline constexpr int kVkDelete = 0x2E;
inline constexpr int kVkLWin = 0x5B;
inline constexpr int kVkRWin = 0x5C;
// Function keys are consecutive: kVkF1 + 11 is 0x7B, F12.
inline constexpr int kVkF1 = 0x70;

// Hot-key modifiers.
inline constexpr std::uint32_t kModAlt = 0x0001;
inline constexpr std::uint32_t kModControl = 0x0002;
inline constexpr std::uint32_t kModShift = 0x0004;
inline constexpr std::uint32_t kModWin = 0x0008;
// Stops a held key from sending repeated kWmHotKey messages.
inline constexpr std::uint32_t kModNoRepeat = 0x4000;

// Hooks.
inline constexpr int kWhKeyboardLl = 13;
inline constexpr int kWhMouseLl = 14;
// A hook handles an event only with this code; a negative code must go straight to the next hook.
inline constexpr int kHcAction = 0;
inline constexpr std::uint32_t kLlmhfInjected = 0x00000001;
// A different bit from the mouse flag: in keyboard flags, 0x01 marks an extended key.
inline constexpr std::uint32_t kLlkhfInjected = 0x00000010;
inline constexpr std::uint32_t kLlkhfUp = 0x00000080;

// Window events.
inline constexpr std::uint32_t kEventSystemForeground = 0x0003;
inline constexpr std::uint32_t kEventSystemMinimizeStart = 0x0016;
inline constexpr std::uint32_t kEventSystemMinimizeEnd = 0x0017;
inline constexpr std::uint32_t kEventObjectCreate = 0x8000;
inline constexpr std::uint32_t kEventObjectDestroy = 0x8001;
inline constexpr std::uint32_t kEventObjectShow = 0x8002;
inline constexpr std::uint32_t kEventObjectHide = 0x8003;
inline constexpr std::uint32_t kEventObjectReorder = 0x8004;
// Also raised for parts such as the caret, so listeners compare the object with kObjIdWindow and
// the child with kChildIdSelf.
inline constexpr std::uint32_t kEventObjectLocationChange = 0x800B;
// Zero, so it cannot be tested with &. Such events reach the thread that set the hook, which must
// run a message loop.
inline constexpr std::uint32_t kWinEventOutOfContext = 0x0000;
inline constexpr std::uint32_t kWinEventSkipOwnProcess = 0x0002;
inline constexpr std::int32_t kObjIdWindow = 0;
inline constexpr std::int32_t kChildIdSelf = 0;

// Compositor attributes and values.
inline constexpr std::uint32_t kDwmwaNcRenderingEnabled = 1;
inline constexpr std::uint32_t kDwmwaNcRenderingPolicy = 2;
// The visible frame, without the invisible resize borders and shadow that the plain window
// rectangle may include.
inline constexpr std::uint32_t kDwmwaExtendedFrameBounds = 9;
inline constexpr std::uint32_t kDwmwaCloak = 13;
// Read-only counterpart of kDwmwaCloak. A cloaked window is off screen though it still has
// kWsVisible, and the kDwmCloaked bits tell why.
inline constexpr std::uint32_t kDwmwaCloaked = 14;
inline constexpr std::uint32_t kDwmwaWindowCornerPreference = 33;
inline constexpr std::uint32_t kDwmwaBorderColor = 34;
inline constexpr std::uint32_t kDwmwaCaptionColor = 35;
inline constexpr std::uint32_t kDwmwaTextColor = 36;
inline constexpr std::uint32_t kDwmncrpUseWindowStyle = 0;
inline constexpr std::uint32_t kDwmncrpDisabled = 1;
inline constexpr std::uint32_t kDwmncrpEnabled = 2;
inline constexpr std::uint32_t kDwmwcpDefault = 0;
inline constexpr std::uint32_t kDwmwcpDoNotRound = 1;
inline constexpr std::uint32_t kDwmwcpRound = 2;
inline constexpr std::uint32_t kDwmwcpRoundSmall = 3;
// Colors are 0x00BBGGRR, so a nonzero top byte cannot clash with a real color.
inline constexpr std::uint32_t kDwmwaColorNone = 0xFFFFFFFE;
inline constexpr std::uint32_t kDwmwaColorDefault = 0xFFFFFFFF;
inline constexpr std::uint32_t kDwmCloakedApp = 0x1;
inline constexpr std::uint32_t kDwmCloakedShell = 0x2;
inline constexpr std::uint32_t kDwmCloakedInherited = 0x4;

// Result codes.
inline constexpr HResult kSOk = 0;
// Failures have the top bit set, but HResult is unsigned, so hr < 0 is never true; compare with a
// code or test 0x80000000.
inline constexpr HResult kENotImpl = 0x80004001;
inline constexpr HResult kEHandle = 0x80070006;
inline constexpr HResult kEInvalidArg = 0x80070057;
inline constexpr HResult kDwmECompositionDisabled = 0x80263001;

// List view messages and item-rectangle codes.
inline constexpr Msg kLvmFirst = 0x1000;
inline constexpr Msg kLvmGetItemCount = kLvmFirst + 4;
// The wanted kLvir code goes into the rectangle's left field before sending. The pointer must be
// valid in the process that owns the list view.
inline constexpr Msg kLvmGetItemRect = kLvmFirst + 14;
inline constexpr Msg kLvmGetItemPosition = kLvmFirst + 16;
// Returns both distances in one value, horizontal in the low word and vertical in the high word.
inline constexpr Msg kLvmGetItemSpacing = kLvmFirst + 51;
inline constexpr int kLvirBounds = 0;
inline constexpr int kLvirIcon = 1;
inline constexpr int kLvirLabel = 2;
inline constexpr int kLvirSelectBounds = 3;

// Process access, memory allocation and protection.
inline constexpr std::uint32_t kProcessVmOperation = 0x0008;
inline constexpr std::uint32_t kProcessVmRead = 0x0010;
inline constexpr std::uint32_t kProcessVmWrite = 0x0020;
inline constexpr std::uint32_t kProcessQueryLimitedInformation = 0x1000;
inline constexpr std::uint32_t kMemCommit = 0x1000;
// Usually joined with kMemCommit, 0x3000 in all, to reserve and commit in one call.
inline constexpr std::uint32_t kMemReserve = 0x2000;
// Must be used alone and with a size of zero, and frees the whole reservation.
inline constexpr std::uint32_t kMemRelease = 0x8000;
inline constexpr std::uint32_t kPageReadWrite = 0x04;

// System metrics and parameters.
inline constexpr int kSmCxScreen = 0;
inline constexpr int kSmCyScreen = 1;
inline constexpr int kSmCxMinTrack = 34;
inline constexpr int kSmCyMinTrack = 35;
inline constexpr int kSmCxDoubleClk = 36;
inline constexpr int kSmCyDoubleClk = 37;
// The primary monitor's area without the taskbar.
inline constexpr std::uint32_t kSpiGetWorkArea = 0x0030;
inline constexpr int kLogPixelsX = 88;

// redraw_window flags.
inline constexpr std::uint32_t kRdwInvalidate = 0x0001;
// Paints before the call returns instead of waiting for the message loop.
inline constexpr std::uint32_t kRdwUpdateNow = 0x0100;
inline constexpr std::uint32_t kRdwFrame = 0x0400;

// allow_set_foreground_window: every process.
inline constexpr std::uint32_t kAsfwAny = 0xFFFFFFFF;

// monitor_from_* fallbacks.
inline constexpr std::uint32_t kMonitorDefaultToNull = 0;
inline constexpr std::uint32_t kMonitorDefaultToPrimary = 1;
inline constexpr std::uint32_t kMonitorDefaultToNearest = 2;

// Unsigned, so for coordinates use x_of: a low word of 0xFFFB gives 65531 here and -5 there.
inline constexpr std::uint32_t lo_word(std::uintptr_t v) { return static_cast<std::uint32_t>(v & 0xFFFF); }
// The mask drops what lies above bit 31 when uintptr_t has 64 bits.
inline constexpr std::uint32_t hi_word(std::uintptr_t v) { return static_cast<std::uint32_t>((v >> 16) & 0xFFFF); }
// Both halves are masked, or a negative lo would overwrite hi with its sign bits: make_lparam(-5,
// 10) gives 0x000AFFFB. Values outside -32768 to 32767 do not survive the round trip through x_of
// and y_of.
inline constexpr LParam make_lparam(int lo, int hi) {
  return static_cast<LParam>((static_cast<std::uint32_t>(lo) & 0xFFFF) | ((static_cast<std::uint32_t>(hi) & 0xFFFF) << 16));
}
// Signed coordinates out of a mouse message's lParam.
inline constexpr int x_of(LParam lp) { return static_cast<std::int16_t>(lp & 0xFFFF); }
// The narrowing to int16_t restores the sign, needed for monitors above the primary one: a high
// word of 0xFFF6 yields -10.
inline constexpr int y_of(LParam lp) { return static_cast<std::int16_t>((lp >> 16) & 0xFFFF); }

}  // namespace norlet::platform
