// The program's main window: the wizard sheet while one exists. Dialogs
// opened without an owner take it as theirs.
#pragma once

class QWidget;

// Null when no sheet exists. User-interface thread.
QWidget* GetMainWindow();
// The sheet names itself when it is made and clears the name as it goes.
void SetMainWindow(QWidget* window);
