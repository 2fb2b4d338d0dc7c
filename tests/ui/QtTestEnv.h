#pragma once
// One guarded application object for every test of the program, made when
// the tests start (the offscreen platform is set by the test registration).
#include <gtest/gtest.h>

#include <QString>

#include <ostream>

#include "platform/ui/Guard.h"

namespace vtl::test {

vtl::ui::TGuardedApplication &App();

}  // namespace vtl::test

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &Is, std::ostream *Ios) { *Ios << '"' << Is.toStdString() << '"'; }
QT_END_NAMESPACE
