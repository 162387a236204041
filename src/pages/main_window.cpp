/*
 * Keeps one window pointer, not owned, null until SetMainWindow is called.
 */
#include "pages/main_window.h"

namespace {

QWidget* g_pMainWindow = nullptr;

}  // namespace

QWidget* GetMainWindow()
{
    return g_pMainWindow;
}

void SetMainWindow(QWidget* window)
{
    g_pMainWindow = window;
}
