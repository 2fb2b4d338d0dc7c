#include "platform/ui/DBLabel.h"

namespace vtl::ui {

TDBLabel::TDBLabel(QWidget *Iparent) : QLabel(Iparent) {
  setObjectName(QStringLiteral("DBLabel"));
  connect(&FLink, &TFieldDataLink::Changed, this, &TDBLabel::Refresh);
}

void TDBLabel::Refresh() {
  setText(FLink.Text());
  // A screen reader speaks what the label shows unless the window named it.
  if (accessibleName().isEmpty() || accessibleName() == FAccessible) {
    FAccessible = text().isEmpty() ? FLink.FieldName() : text();
    setAccessibleName(FAccessible);
  }
}

}  // namespace vtl::ui
