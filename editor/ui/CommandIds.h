#pragma once

// Command ids of the editor's menus, accelerators and tool bar. Every QAction carries its id as
// objectName and data, so tests and tools find it.
namespace id {

// File.
constexpr int kFileNew = 57600;
constexpr int kFileOpen = 57601;
constexpr int kFileSave = 57603;
constexpr int kFileSaveAs = 57604;
constexpr int kFilePrintSetup = 57606;
constexpr int kFilePrint = 57607;
constexpr int kFilePrintDirect = 57608;
constexpr int kFilePrintPreview = 57609;
constexpr int kFileMruFirst = 57616; // four entries, 57616 .. 57619
constexpr int kFileMruCount = 4;
constexpr int kAppExit = 57665;
constexpr int kExportLevel = 32828;

// Edit: no part of the editor handles these, so they stay disabled.
constexpr int kEditCopy = 57634;
constexpr int kEditCut = 57635;
constexpr int kEditPaste = 57637;
constexpr int kEditUndo = 57643;

// Panes: F6 and Shift+F6; the editor has one pane, so they do nothing.
constexpr int kNextPane = 57680;
constexpr int kPrevPane = 57681;

// Help.
constexpr int kAppAbout = 57664;

// Level.
constexpr int kLevelProperties = 32820;
constexpr int kDropZoneTool = 32821;
constexpr int kResetAllToDefault = 32829;
constexpr int kClearAll = 32830;

// Background.
constexpr int kBackgroundProperties = 32790;
constexpr int kBackgroundUseFrame = 32791;
constexpr int kBackgroundFrameFollowMode = 32792;
constexpr int kBackgroundShowRasterDots = 32793;
constexpr int kBackgroundRasterColorFirst = 32794; // eight colours, 32794 .. 32801
constexpr int kBackgroundTool = 32803;

// Objects.
constexpr int kObjectsProperties = 32802;
constexpr int kObjectsTool = 32804;
constexpr int kObjectsShowRasterDots = 32805;
constexpr int kObjectsRasterColorFirst = 32806; // eight colours, 32806 .. 32813
constexpr int kObjectsUseFrame = 32816;
constexpr int kObjectsSnapToRaster = 32818;
constexpr int kObjectsFrameFollowMode = 32819;

// View.
constexpr int kViewToolbar = 59392;
constexpr int kViewStatusBar = 59393;
constexpr int kViewDropZones = 32825;
constexpr int kViewObjects = 32826;
constexpr int kViewBackground = 32827;

// Tool-bar slots and the controls in them.
constexpr int kItemComboSlot = 32773;
constexpr int kCoordinatesSlot = 32775;
constexpr int kItemCombo = 101;
constexpr int kCoordinates = 102;
constexpr int kSpacer = 103;

// Status-bar indicators.
constexpr int kIndicatorCaps = 59137;
constexpr int kIndicatorNum = 59138;
constexpr int kIndicatorScrl = 59139;

} // namespace id
