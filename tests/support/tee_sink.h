// One run of the show handed to several sinks, for the tests that check one
// range as a capture and as videos: each frame and each block of sound is
// computed once and given to every sink in turn, as each would have been given
// it by a run of its own with the same settings.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "app/export/frame_sink.h"

namespace orvane::testing_support {

class TeeSink : public FrameSink {
 public:
  explicit TeeSink(std::vector<std::unique_ptr<FrameSink>> sinks) : sinks_(std::move(sinks)) {}

  void sound(const SoundBlock& block) override {
    for (const auto& sink : sinks_) sink->sound(block);
  }
  void picture(const PresentedFrame& frame) override {
    for (const auto& sink : sinks_) sink->picture(frame);
  }
  // Every sink finishes its output; the report is the first failure, or the
  // first sink's extent when none failed.
  SinkReport end(const RunEnd& how) override {
    SinkReport report;
    for (size_t i = 0; i < sinks_.size(); ++i) {
      SinkReport one = sinks_[i]->end(how);
      if (i == 0) report.extent = one.extent;
      if (report.failure.empty() && !one.failure.empty()) report = std::move(one);
    }
    return report;
  }

 private:
  std::vector<std::unique_ptr<FrameSink>> sinks_;
};

}  // namespace orvane::testing_support
