#pragma once
// Windows docked on a host page of the main window (a page of one of its
// page controls) that hand the page back when they close.
class QWidget;

namespace vtl::board {

// When Iwindow, docked on the page its page control shows, closes, the page
// control returns to its first page.  Hiding because the page itself was
// switched away changes nothing.
void LeaveHostPage(QWidget *Iwindow);

}  // namespace vtl::board
