#include "platform/vcl/sound.h"

#include <memory>

#include <QApplication>
#include <QAudioDevice>
#include <QEventLoop>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

#include "platform/rtl/files.h"
#include "platform/rtl/host_path.h"

namespace {

TSoundPlayer& Player() {
  static TSoundPlayer player;
  return player;
}

// The sound now playing asynchronously, kept alive until the next one replaces it.
std::unique_ptr<QSoundEffect>& Current() {
  static std::unique_ptr<QSoundEffect> current;
  return current;
}

bool HasAudioDevice() {
  if (QCoreApplication::instance() == nullptr) return false;
  return !QMediaDevices::audioOutputs().isEmpty();
}

// Waits in a local loop until the effect has finished loading or playing. The guard timer only keeps a
// device that never reports back from holding the program for ever.
void WaitWhile(QSoundEffect* effect, const std::function<bool()>& busy, int guardMs) {
  if (!busy()) return;
  QEventLoop loop;
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
  QObject::connect(effect, &QSoundEffect::statusChanged, &loop, [&] { if (!busy()) loop.quit(); });
  QObject::connect(effect, &QSoundEffect::playingChanged, &loop, [&] { if (!busy()) loop.quit(); });
  guard.start(guardMs);
  loop.exec();
}

}  // namespace

void SetSoundPlayer(TSoundPlayer Value) { Player() = std::move(Value); }

bool PlayWaveFile(const AnsiString& FileName, bool Async) {
  if (Player()) return Player()(FileName, Async);
  if (FileName.empty() || !FileExists(FileName) || !HasAudioDevice()) return false;
  Current().reset();
  auto effect = std::make_unique<QSoundEffect>();
  effect->setSource(QUrl::fromLocalFile(QString::fromStdString(HostPath(FileName))));
  WaitWhile(effect.get(), [&] { return effect->status() == QSoundEffect::Loading; }, 2000);
  if (effect->status() != QSoundEffect::Ready) return false;
  effect->play();
  if (Async) {
    Current() = std::move(effect);
    return true;
  }
  WaitWhile(effect.get(), [&] { return effect->isPlaying(); }, 60000);
  return true;
}

bool PlayDefaultSound() {
  if (Player()) return Player()("", true);
  if (QCoreApplication::instance() == nullptr) return false;
  QApplication::beep();
  return true;
}
