#pragma once

class Keyboard;
class QWidget;

// Feeds the keyboard from every key event of the window and its children and follows the window's
// activation. Events of other windows (the game's dialogs) do not reach it. Watching another window
// leaves the first; a null window watches none. The watch ends with the keyboard.
void WatchWindow(Keyboard& keyboard, QWidget* window);
