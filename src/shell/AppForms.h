#pragma once
// The windows created at start-up, once each and in a fixed order, the main
// window first; they live until exit and are shown and hidden as needed.
#include <QList>
#include <QStringList>

class QWidget;

namespace vtl {

// Installs what the windows below the shell ask of it (the base window's
// docking rule); CreateAppForms does it first.
void InstallShellHooks();

// Creates the windows; the main window's creation step (which connects to
// the data server) has returned before the second window is made.
void CreateAppForms();
// Frees them (tests; the program frees them at exit).
void FreeAppForms();
// Ends the client in the one order that works: the log-in and splash
// windows, the windows, the main window, the chat client, the query facade,
// the dataset pool and the data module.
void FreeApplication();
// The object names of the windows in the order they were created.
QStringList CreatedFormNames();
// The windows themselves, in the same order (those still alive).
QList<QWidget *> CreatedForms();

}  // namespace vtl
