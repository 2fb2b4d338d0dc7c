#pragma once
// The windows created at start-up, once each and in a fixed order, the main
// window first; they live until exit and are shown and hidden as needed.
#include <QStringList>

namespace vtl {

// Creates the windows; the main window's creation step (which connects to
// the data server) has returned before the second window is made.
void CreateAppForms();
// Frees them (tests; the program frees them at exit).
void FreeAppForms();
// The object names of the windows in the order they were created.
QStringList CreatedFormNames();

}  // namespace vtl
