/*
 * Declares a thread pool whose workers take tasks from one shared queue; post may be called from
 * several threads at once.
 */
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "command_call.h"

namespace vantrel {

// A small fixed pool for asynchronous commands and file answers.
class WorkerPool final : public TaskRunner {
 public:
  explicit WorkerPool(unsigned threads);
  ~WorkerPool() override;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void post(std::function<void()> task) override;

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  // Guarded by mutex_, like queue_; it is set once and never reset.
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace vantrel
