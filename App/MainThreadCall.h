// Calls from a worker thread into a window's thread that block the worker until they have run, and that can be
// closed: once the window closes the gate (before it goes), a waiting call returns at once and later calls run
// nothing. This is the blocking queued call of Qt without its one danger: a window that waits for a worker (joins
// it) while that worker waits for the window.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include <QObject>

class TCallGate : public std::enable_shared_from_this<TCallGate> {
public:
  // AContext lives on the thread the calls run on; calls posted to it after it is gone are dropped by Qt.
  static std::shared_ptr<TCallGate> Create(QObject* AContext);

  // From a worker: runs AFunc on the context's thread and waits until it ran. False when the gate was closed
  // (AFunc then did not run, or will not).
  bool Call(std::function<void()> AFunc);
  // From a worker: runs AFunc on the context's thread later, without waiting (nothing runs once closed).
  void Post(std::function<void()> AFunc);
  // On the context's thread: no call runs from now on, and waiting calls return.
  void Close();
  bool Closed() const;

private:
  explicit TCallGate(QObject* AContext) : FContext(AContext) {}

  QObject* FContext;
  mutable std::mutex FMutex;
  std::condition_variable FDone;
  bool FClosed = false;
};
