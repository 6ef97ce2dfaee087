#include "app/export/ordered_workers.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace orvane {
namespace {

// No workers is the WebAssembly capture's mode: there the sink must run on
// the caller's thread, since no other can be started.
struct Case {
  int workers;
  int failAt;  // the job whose work throws; -1: none
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.workers << " workers, failing at " << c.failAt; }

class OrderedWorkersTest : public testing::TestWithParam<Case> {};

TEST_P(OrderedWorkersTest, ResultsReachTheSinkInOrderUpToTheFirstFailure) {
  const Case c = GetParam();
  constexpr int jobs = 200;
  std::vector<int> sunk;
  bool sinkOnCaller = true;
  const std::thread::id caller = std::this_thread::get_id();
  std::string failure;
  {
    OrderedWorkers<int, int> workers(
        c.workers, 3,
        [&](int& job, int worker) {
          EXPECT_GE(worker, 0);
          EXPECT_LT(worker, std::max(1, c.workers));
          if (job == c.failAt) throw std::runtime_error("job " + std::to_string(job));
          return job * 7;
        },
        [&](int& result) {
          if (std::this_thread::get_id() != caller) sinkOnCaller = false;
          sunk.push_back(result);
        });
    try {
      for (int i = 0; i < jobs; ++i) workers.submit(i);
      workers.finish();
    } catch (const std::runtime_error& e) {
      failure = e.what();
    }
  }
  // A failure drops what workers finished but the sink had not yet taken, so
  // with threads fewer than all jobs before it may arrive; never one after.
  const int before = c.failAt < 0 ? jobs : c.failAt;
  if (c.workers == 0 || c.failAt < 0) {
    ASSERT_EQ(sunk.size(), static_cast<size_t>(before));
  } else {
    ASSERT_LE(sunk.size(), static_cast<size_t>(before));
  }
  const int whole = static_cast<int>(sunk.size());
  for (int i = 0; i < whole; ++i) EXPECT_EQ(sunk[static_cast<size_t>(i)], i * 7) << i;
  EXPECT_EQ(failure, c.failAt < 0 ? "" : "job " + std::to_string(c.failAt));
  if (whole > 0) {
    EXPECT_EQ(sinkOnCaller, c.workers == 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Workers, OrderedWorkersTest,
                         testing::Values(Case{0, -1}, Case{0, 0}, Case{0, 57}, Case{1, -1}, Case{1, 57},
                                         Case{4, -1}, Case{4, 0}, Case{4, 57}, Case{4, 199}));

}  // namespace
}  // namespace orvane
