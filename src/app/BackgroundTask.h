#pragma once
#include <QString>
#include <atomic>
#include <exception>
#include <functional>
#include <thread>

#include "common/Error.h"

namespace tessaly {

// One long piece of work (a workbook written from a copy of the rows) on a
// thread of its own, so the window keeps painting and answering. The work
// reports how far it has come; the window looks at Done and Written from a
// timer, and reads Error once Done. Destroying the task waits for its thread.
class BackgroundTask {
 public:
  using Work = std::function<void(const std::function<void(qsizetype done)>& progress)>;
  explicit BackgroundTask(Work work) {
    thread_ = std::thread([this, work = std::move(work)] {
      try {
        work([this](qsizetype done) { done_.store(done, std::memory_order_relaxed); });
      } catch (const TessalyError& e) {
        error_ = e.description();
      } catch (const std::exception& e) {
        error_ = QString::fromLocal8Bit(e.what());
      }
      finished_.store(true, std::memory_order_release);
    });
  }
  ~BackgroundTask() { thread_.join(); }
  BackgroundTask(const BackgroundTask&) = delete;
  BackgroundTask& operator=(const BackgroundTask&) = delete;

  bool Done() const { return finished_.load(std::memory_order_acquire); }
  qsizetype Progress() const { return done_.load(std::memory_order_relaxed); }
  // The failure's description once Done; empty when the work went well.
  const QString& Error() const { return error_; }

 private:
  std::atomic<qsizetype> done_{0};
  std::atomic<bool> finished_{false};
  QString error_;
  std::thread thread_;
};

}  // namespace tessaly
