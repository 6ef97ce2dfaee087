// Threads kept for as long as their owner, which share out the bands of one
// pass at a time: the caller's thread draws band 0 and returns when every
// band is drawn. Starting threads afresh for each pass cost the window more
// than some of the passes themselves.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orvane {

class BandWorkers {
 public:
  // `helpers` threads besides the caller's.
  explicit BandWorkers(int helpers);
  ~BandWorkers();
  BandWorkers(const BandWorkers&) = delete;
  BandWorkers& operator=(const BandWorkers&) = delete;

  int helpers() const { return static_cast<int>(threads_.size()); }

  // band(0) .. band(bands - 1), each on its own thread, bands at most
  // helpers() + 1; `band` must not throw.
  void run(int bands, const std::function<void(int)>& band);

 private:
  void serve(int index);

  std::mutex mutex_;
  std::condition_variable start_;
  std::condition_variable finished_;
  const std::function<void(int)>* band_ = nullptr;
  int bands_ = 0;
  int unfinished_ = 0;
  uint64_t pass_ = 0;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace orvane
