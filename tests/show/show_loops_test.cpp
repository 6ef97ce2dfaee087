// Which loop form a Show runs: ORVANE_LOOPS through the platform's
// environment, handed to every module with vector twins. Without the hand-over
// a module would quietly keep the best form, and the golden runs "per form"
// would all test the same loops.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/cli/program.h"
#include "base/loop_form.h"
#include "platform/virtual/virtual_platform.h"
#include "show/show.h"
#include "tests/support/recording_music.h"

namespace orvane {
namespace {

void expectEveryModuleRuns(const Show& show, LoopForm form) {
  EXPECT_EQ(show.loops, form);
  EXPECT_EQ(show.effects.loops, form);
  EXPECT_EQ(show.tunnel.loops, form);
  EXPECT_EQ(show.engine.rasteriser.loops, form);
  EXPECT_EQ(show.sprites.loops, form);
  EXPECT_EQ(show.rotozoom.loops, form);
}

TEST(ShowLoops, TheSettingReachesEveryModule) {
  for (LoopForm form : allLoopForms) {
    if (!loopFormRuns(form)) continue;
    SCOPED_TRACE(loopFormName(form));
    VirtualPlatform platform;
    platform.setEnvironment("ORVANE_LOOPS", loopFormName(form));
    testing::RecordingMusic music;
    Show show(platform, music, Build::soundKit);
    expectEveryModuleRuns(show, form);
  }
}

TEST(ShowLoops, UnsetOrUnusableMeansTheBestForm) {
  std::optional<LoopForm> missing;
  for (LoopForm form : allLoopForms)
    if (!loopFormRuns(form)) missing = form;
  std::string unusable = missing ? loopFormName(*missing) : "";
  for (const char* value :
       {static_cast<const char*>(nullptr), "fastest", "", "PLAIN", missing ? unusable.c_str() : nullptr}) {
    SCOPED_TRACE(value ? value : "(unset)");
    VirtualPlatform platform;
    if (value) platform.setEnvironment("ORVANE_LOOPS", value);
    testing::RecordingMusic music;
    Show show(platform, music, Build::soundKit);
    expectEveryModuleRuns(show, bestLoopForm());
  }
}

// The programs refuse what the Show would only fall back from, so a typo in
// ORVANE_LOOPS never passes for a run of the named loops.
TEST(ShowLoops, ProgramsRefuseWhatTheyCannotRun) {
  EXPECT_EQ(loopSettingProblem(nullptr), "");
  for (LoopForm form : allLoopForms) {
    const std::string problem = loopSettingProblem(loopFormName(form));
    if (loopFormRuns(form)) {
      EXPECT_EQ(problem, "") << loopFormName(form);
    } else {
      EXPECT_NE(problem.find("no such loops"), std::string::npos) << problem;
    }
  }
  for (const char* bad : {"fast", "", "SSE2", "avx2 "}) {
    const std::string problem = loopSettingProblem(bad);
    EXPECT_NE(problem.find("must be plain, sse2 or avx2"), std::string::npos)
        << "'" << bad << "': " << problem;
  }
}

}  // namespace
}  // namespace orvane
