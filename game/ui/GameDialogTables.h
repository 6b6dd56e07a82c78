#pragma once

#include "win/Dialog.h"

#include <string>

// The control tables of the game's dialogs: each dialog is built from its own, and the layout test
// walks them all. A table borrows the caption it is given.
DialogSpec AddressSpec();
DialogSpec ConnectSpec(const char* caption);
DialogSpec CreateGameSpec();
DialogSpec GameOverSpec();
DialogSpec GamesSpec(const std::string& caption);
DialogSpec BrowserSpec();
DialogSpec InfoSpec();
DialogSpec OptionsSpec();
DialogSpec SendMessageSpec();
DialogSpec ShowInfoSpec();
