#pragma once
// The real message boxes: Qt boxes owned by the active window and centred.
#include "platform/core/Dialogs.h"

namespace vtl::ui {

class TQtDialogs : public TDialogs {
 public:
  // Runs on the user-interface thread; a call from another thread waits
  // there until the user has answered.
  bool Show(const TDialogRequest &Ireq) override;
};

}  // namespace vtl::ui
