/*
 * Plays the message sound. The constructor checks once whether the wave file exists and creates
 * the effect only then; Play and UsesFile go by that pointer, so a file added later is not picked
 * up.
 */
#include "messaging/MsgSound.h"

#include <QApplication>
#include <QFileInfo>
#include <QUrl>

#include "session/SessionState.h"

#ifdef VTL_HAVE_MULTIMEDIA
#include <QSoundEffect>
#endif

namespace vtl {

struct TMsgSound::TImpl {
#ifdef VTL_HAVE_MULTIMEDIA
  std::unique_ptr<QSoundEffect> Effect;
#endif
};

QString TMsgSound::FileName() {
  // GAppDir is joined to the name without a separator, so it has to end in one.
  const QString dir = GAppDir.isEmpty() ? QCoreApplication::applicationDirPath() + u'/' : GAppDir;
  return dir + QStringLiteral("MsgSound.wav");
}

TMsgSound::TMsgSound() : FImpl(std::make_unique<TImpl>()) {
#ifdef VTL_HAVE_MULTIMEDIA
  const QString file = FileName();
  if (QFileInfo::exists(file)) {
    FImpl->Effect = std::make_unique<QSoundEffect>();
    FImpl->Effect->setSource(QUrl::fromLocalFile(file));
    FImpl->Effect->setVolume(0.6f);
  }
#endif
}

// Defined here because unique_ptr needs the complete TImpl to delete it.
TMsgSound::~TMsgSound() = default;

bool TMsgSound::UsesFile() const {
#ifdef VTL_HAVE_MULTIMEDIA
  return FImpl->Effect != nullptr;
#else
  return false;
#endif
}

void TMsgSound::Play() {
  ++FPlayed;
#ifdef VTL_HAVE_MULTIMEDIA
  if (FImpl->Effect) {
    FImpl->Effect->play();
    return;
  }
#endif
  QApplication::beep();
}

}  // namespace vtl
