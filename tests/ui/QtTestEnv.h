#pragma once
// One guarded application object for every test of the program, made when
// the tests start (the offscreen platform is set by the test registration).
#include <gtest/gtest.h>

#include <QString>
#include <ostream>

#include "platform/ui/Guard.h"
#include "support/Printers.h"

namespace vtl::test {

vtl::ui::TGuardedApplication &App();

}  // namespace vtl::test
