// Work done on worker threads, results taken in submission order.
//
// submit() hands a job to the first free worker (blocking while `maxInFlight`
// jobs are queued, running or waiting for the sink); `work` runs on the
// worker with the worker's index, so each worker can keep its own state; the
// results go to `sink` on one sink thread strictly in submission order. The
// first exception thrown by `work` or `sink` stops the rest: later jobs are
// dropped and submit()/finish() rethrow it on the caller's thread.
//
// With no workers, submit() runs `work` and `sink` on the caller's thread
// itself, under the same order and failure rules: a build without threads
// (WebAssembly without shared memory) cannot start one.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace orvane {

template <class Job, class Result>
class OrderedWorkers {
 public:
  using Work = std::function<Result(Job&, int worker)>;
  using Sink = std::function<void(Result&)>;

  OrderedWorkers(int workers, size_t maxInFlight, Work work, Sink sink)
      : work_(std::move(work)), sink_(std::move(sink)), maxInFlight_(std::max<size_t>(1, maxInFlight)) {
    for (int i = 0; i < workers; ++i) workers_.emplace_back([this, i] { runWorker(i); });
    if (!workers_.empty()) sinkThread_ = std::thread([this] { runSink(); });
  }

  OrderedWorkers(const OrderedWorkers&) = delete;
  OrderedWorkers& operator=(const OrderedWorkers&) = delete;

  ~OrderedWorkers() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    workReady_.notify_all();
    resultReady_.notify_all();
    for (auto& t : workers_) t.join();
    if (sinkThread_.joinable()) sinkThread_.join();
  }

  void submit(Job job) {
    if (workers_.empty()) return runHere(job);
    std::unique_lock lock(mutex_);
    progress_.wait(lock, [&] { return failure_ || submitted_ - sunk_ < maxInFlight_; });
    if (failure_) std::rethrow_exception(failure_);
    queue_.emplace_back(submitted_++, std::move(job));
    lock.unlock();
    workReady_.notify_one();
  }

  // Waits until every submitted job has reached the sink.
  void finish() {
    std::unique_lock lock(mutex_);
    progress_.wait(lock, [&] { return failure_ || sunk_ == submitted_; });
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  void runHere(Job& job) {
    if (failure_) std::rethrow_exception(failure_);
    ++submitted_;
    try {
      Result result = work_(job, 0);
      sink_(result);
      ++sunk_;
    } catch (...) {
      failure_ = std::current_exception();
      throw;
    }
  }

  void fail(std::exception_ptr e) {
    std::lock_guard lock(mutex_);
    if (!failure_) failure_ = e;
    queue_.clear();
    done_.clear();
    progress_.notify_all();
  }

  void runWorker(int index) {
    for (;;) {
      std::pair<uint64_t, Job> item;
      {
        std::unique_lock lock(mutex_);
        workReady_.wait(lock, [&] { return closing_ || !queue_.empty(); });
        if (queue_.empty()) return;
        item = std::move(queue_.front());
        queue_.pop_front();
      }
      try {
        Result result = work_(item.second, index);
        bool next = false;
        {
          std::lock_guard lock(mutex_);
          if (!failure_) done_.emplace(item.first, std::move(result));
          next = item.first == sunk_;
        }
        // Only the result the sink waits for can wake it.
        if (next) resultReady_.notify_one();
      } catch (...) {
        fail(std::current_exception());
      }
    }
  }

  void runSink() {
    for (;;) {
      std::optional<Result> result;
      {
        std::unique_lock lock(mutex_);
        resultReady_.wait(lock, [&] { return closing_ || done_.count(sunk_) != 0; });
        const auto next = done_.find(sunk_);
        if (next == done_.end()) return;
        result.emplace(std::move(next->second));
        done_.erase(next);
      }
      try {
        sink_(*result);
        {
          std::lock_guard lock(mutex_);
          ++sunk_;
        }
        progress_.notify_all();
      } catch (...) {
        fail(std::current_exception());
      }
    }
  }

  Work work_;
  Sink sink_;
  size_t maxInFlight_;
  std::mutex mutex_;
  std::condition_variable workReady_;    // a job was queued
  std::condition_variable resultReady_;  // the result the sink needs next is there
  std::condition_variable progress_;     // a result was sunk, or a failure
  std::deque<std::pair<uint64_t, Job>> queue_;
  std::map<uint64_t, Result> done_;
  uint64_t submitted_ = 0;
  uint64_t sunk_ = 0;
  bool closing_ = false;
  std::exception_ptr failure_;
  std::vector<std::thread> workers_;
  std::thread sinkThread_;
};

}  // namespace orvane
