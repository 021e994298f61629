// The main window's menu bar and the about box.
#pragma once

class MainWindow;

// Fills the window's menu bar: five menus, entries in their order.
void BuildMenuBar(MainWindow* window);
// The "关于我们" entry: one information box without an owner window.
void ShowAboutBox();
