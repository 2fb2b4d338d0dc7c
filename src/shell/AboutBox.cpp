/*
 * Builds the about window in its constructor as one column of centred labels, filled from fixed
 * texts and the shell settings. The settings are read at that moment, so a later change does not
 * reach a box already made. Each showing then passes its caption to the base window through the
 * session variable GFormCaption.
 */
#include "shell/AboutBox.h"

#include <QLabel>
#include <QVBoxLayout>

#include "session/SessionState.h"
#include "shell/ShellSettings.h"
#include "shell/SplashWindow.h"

namespace vtl {

TAboutBox *GAboutBox = nullptr;

namespace {

// Iparent owns the label; callers use the returned pointer just to refine it.
QLabel *AddLabel(QWidget *Iparent, QVBoxLayout *Ilayout, const char *Iname, const QString &Itext) {
  auto *l = new QLabel(Itext, Iparent);
  l->setObjectName(QLatin1String(Iname));
  l->setAlignment(Qt::AlignCenter);
  l->setWordWrap(true);
  Ilayout->addWidget(l);
  return l;
}

}  // namespace

TAboutBox::TAboutBox(QWidget *Iparent) : TBaseWindow(Iparent) {
  setObjectName(QStringLiteral("FrmAbout"));
  setWindowTitle(QStringLiteral("关于Mostrel..."));
  resize(420, 330);
  const TShellSettings &s = GShellSettings();
  auto *layout = new QVBoxLayout(ClientArea());
  auto *logo = AddLabel(ClientArea(), layout, "imgLogo", QString());
  logo->setPixmap(VantrelPicture(QSize(360, 120)));
  logo->setAccessibleName(QStringLiteral("Vantrel"));
  auto *name = AddLabel(ClientArea(), layout, "labProduct", QStringLiteral("Vantrel软件1.0.0.1"));
  QFont f = name->font();
  f.setPixelSize(20);
  f.setBold(true);
  name->setFont(f);
  // Escaped because the setting lands inside markup twice, as link target and as visible text; a
  // quote in it would otherwise end the attribute early.
  auto *web = AddLabel(ClientArea(), layout, "labWebSite",
                       QStringLiteral("<a href=\"%1\">%1</a>").arg(s.AboutWebSite.toHtmlEscaped()));
  web->setTextFormat(Qt::RichText);
  // Without this a click emits a signal and opens nothing.
  web->setOpenExternalLinks(true);
  web->setAccessibleName(s.AboutWebSite);
  AddLabel(ClientArea(), layout, "labCompany", s.AboutCompany);
  auto *notice = AddLabel(ClientArea(), layout, "labNotice", s.AboutNotice);
  notice->setStyleSheet(QStringLiteral("color: gray;"));
}

void TAboutBox::FormShow() {
  // Set before the base call, which may already show the caption.
  GFormCaption = QStringLiteral("关于Vantrel...");
  TBaseWindow::FormShow();
}

}  // namespace vtl
