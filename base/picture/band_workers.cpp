/*
 * Shares out one pass at a time through fields under one mutex: run publishes the band function
 * and a new pass number, helpers draw the bands of their own index, and the last to finish wakes
 * run.
 */
#include "base/picture/band_workers.h"

namespace orvane {

BandWorkers::BandWorkers(int helpers) {
  for (int i = 1; i <= helpers; ++i) threads_.emplace_back([this, i] { serve(i); });
}

BandWorkers::~BandWorkers() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  start_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void BandWorkers::run(int bands, const std::function<void(int)>& band) {
  {
    std::lock_guard lock(mutex_);
    band_ = &band;
    bands_ = bands;
    unfinished_ = bands - 1;
    ++pass_;
  }
  if (bands > 1) start_.notify_all();
  band(0);
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [this] { return unfinished_ == 0; });
  band_ = nullptr;
}

void BandWorkers::serve(int index) {
  uint64_t seen = 0;
  for (;;) {
    const std::function<void(int)>* band = nullptr;
    {
      std::unique_lock lock(mutex_);
      // The pass number, not the wake-up itself, tells of new work, so a spurious wake-up draws
      // nothing twice.
      start_.wait(lock, [&] { return closing_ || pass_ != seen; });
      if (closing_) return;
      seen = pass_;
      // With 3 bands, helpers 3 and up sit out; unfinished_ counted only 1 and 2.
      if (index >= bands_) continue;
      band = band_;
    }
    (*band)(index);
    bool last = false;
    {
      std::lock_guard lock(mutex_);
      last = --unfinished_ == 0;
    }
    if (last) finished_.notify_one();
  }
}

}  // namespace orvane
