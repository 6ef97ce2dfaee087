#include "base/picture/band_workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace orvane {
namespace {

// Pass after pass on the same threads, with as many bands as there are
// threads and with fewer: each band runs once, on its own thread, and run()
// returns only when all have.
TEST(BandWorkers, RunsEveryBandOfEveryPassOnceAndWaitsForThem) {
  BandWorkers workers(3);
  EXPECT_EQ(workers.helpers(), 3);
  for (int pass = 0; pass < 300; ++pass) {
    const int bands = 1 + pass % 4;
    std::vector<std::atomic<int>> runs(4);
    std::vector<std::thread::id> ran(4);
    workers.run(bands, [&](int band) {
      ++runs[static_cast<size_t>(band)];
      ran[static_cast<size_t>(band)] = std::this_thread::get_id();
    });
    for (int band = 0; band < 4; ++band)
      ASSERT_EQ(runs[static_cast<size_t>(band)].load(), band < bands ? 1 : 0)
          << "pass " << pass << " band " << band;
    EXPECT_EQ(ran[0], std::this_thread::get_id());
    for (int a = 0; a < bands; ++a)
      for (int b = a + 1; b < bands; ++b) EXPECT_NE(ran[static_cast<size_t>(a)], ran[static_cast<size_t>(b)]);
  }
}

}  // namespace
}  // namespace orvane
