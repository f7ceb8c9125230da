/*
 * Runs posted tasks on a fixed set of threads, which take them from one queue in the order they
 * were posted. Destruction lets the workers empty the queue before it joins them.
 */
#include "worker_pool.h"

#include <cstdio>
#include <exception>

namespace vantrel {

WorkerPool::WorkerPool(unsigned threads) {
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void WorkerPool::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkerPool::run() {
  for (;;) {
    // Local to the loop, so a finished task's captures are freed before the next wait.
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Empty here means stopping; while tasks remain, a stopping worker goes on taking them.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      task();
    } catch (const std::exception& error) {
      // A task that throws has broken an invariant; the program cannot go on.
      std::fprintf(stderr, "vantrel: worker task failed: %s\n", error.what());
      std::terminate();
    }
  }
}

}  // namespace vantrel
