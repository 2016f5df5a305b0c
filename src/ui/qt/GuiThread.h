#pragma once
// Calls into the window system from any thread: widgets may only be touched on
// the thread that made the application object, while a run works on a worker.
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <optional>
#include <type_traits>
#include <utility>

namespace zorvan::ui::qt {

inline bool OnGuiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

// Runs `call` on the window thread and waits for its result. On the window
// thread itself it is called directly.
template <typename Call>
auto CallOnGuiThread(Call&& call) -> std::invoke_result_t<Call&> {
  using Result = std::invoke_result_t<Call&>;
  if (OnGuiThread()) return call();
  if constexpr (std::is_void_v<Result>) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&call] { call(); }, Qt::BlockingQueuedConnection);
  } else {
    std::optional<Result> result;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&call, &result] { result.emplace(call()); }, Qt::BlockingQueuedConnection);
    return std::move(*result);
  }
}

// Queues `call` for the window thread and returns at once.
template <typename Call>
void PostToGuiThread(Call&& call) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::forward<Call>(call), Qt::QueuedConnection);
}

}  // namespace zorvan::ui::qt
