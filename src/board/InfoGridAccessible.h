#pragma once
// A listing grid as a screen reader sees it: a table of the shown columns
// only, in their on-screen order, with a header row and the row indicator.
// Hidden columns (ID, 失效时间, 成交 by default) are neither counted nor read.
class QAccessibleInterface;
class QObject;
class QString;

namespace vtl::board {

// The factory that gives every TInfoGrid this table; installed once.
void InstallInfoGridAccessibility();

}  // namespace vtl::board
