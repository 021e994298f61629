// The main window's menu bar and the about box.
#pragma once

class MainWindow;

// Fills the window's menu bar: the five menus of the program, entries in
// their order, and the player's tools at the right end.
void BuildMenuBar(MainWindow* window);
// The "关于我们" entry: one information box without an owner window.
void ShowAboutBox();
