#pragma once
// The message sound: MsgSound.wav from the program folder, played without
// waiting through Qt Multimedia where the build has it, else the desktop's
// beep.  A failure to play is ignored.
#include <QString>
#include <memory>

namespace vtl {

class TMsgSound {
 public:
  TMsgSound();
  ~TMsgSound();
  void Play();
  // How many times Play ran (the tests and the logged stand-in read it).
  int Played() const { return FPlayed; }
  // True when the wave file is played, false when the beep stands in.
  bool UsesFile() const;
  static QString FileName();

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
  int FPlayed = 0;
};

}  // namespace vtl
