/*
 * Hands functions from a worker to the thread of a QObject through Qt's event queue, either
 * waiting for them (Call) or not (Post). The mutex guards the closed flag and each call's own ran
 * flag, and one condition variable, signalled by a finished call and by Close, wakes the waiting
 * workers.
 */
#include "MainThreadCall.h"

#include <QMetaObject>

std::shared_ptr<TCallGate> TCallGate::Create(QObject* AContext)
{
  return std::shared_ptr<TCallGate>(new TCallGate(AContext));
}

bool TCallGate::Call(std::function<void()> AFunc)
{
  auto ran = std::make_shared<bool>(false);
  std::shared_ptr<TCallGate> self = shared_from_this();
  {
    std::lock_guard lock(FMutex);
    if (FClosed) return false;
  }
  QMetaObject::invokeMethod(
      FContext,
      [self, ran, func = std::move(AFunc)] {
        // Runs with the mutex free, since AFunc may itself call Close or Closed.
        if (!self->Closed()) func();
        std::lock_guard lock(self->FMutex);
        *ran = true;
        self->FDone.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(FMutex);
  FDone.wait(lock, [&] { return *ran || FClosed; });
  return *ran;
}

void TCallGate::Post(std::function<void()> AFunc)
{
  std::shared_ptr<TCallGate> self = shared_from_this();
  QMetaObject::invokeMethod(
      FContext,
      [self, func = std::move(AFunc)] {
        if (!self->Closed()) func();
      },
      Qt::QueuedConnection);
}

void TCallGate::Close()
{
  std::lock_guard lock(FMutex);
  FClosed = true;
  FDone.notify_all();
}

bool TCallGate::Closed() const
{
  std::lock_guard lock(FMutex);
  return FClosed;
}
