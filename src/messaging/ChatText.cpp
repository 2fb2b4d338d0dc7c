/*
 * Converts message text to UTF-8 HTML and back through a temporary QTextDocument, so neither
 * direction needs a widget.
 */
#include "messaging/ChatText.h"

#include <QTextDocument>

namespace vtl {

QByteArray ChatBodyFromText(const QString &Itext) {
  QTextDocument doc;
  doc.setPlainText(Itext);
  return doc.toHtml().toUtf8();
}

QString ChatTextFromBody(const QByteArray &Ibody) {
  const QString text = QString::fromUtf8(Ibody);
  if (!Qt::mightBeRichText(text)) return text;
  QTextDocument doc;
  doc.setHtml(text);
  return doc.toPlainText();
}

}  // namespace vtl
