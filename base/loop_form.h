// Which form of the per-pixel loops runs: the plain loops, which are the
// reference, or their SSE2 or AVX2 twins, which give the same pixels faster.
// The form is chosen once per Show (ORVANE_LOOPS, through the platform's
// environment) and handed to each module that has twins, so that every form
// can be run and checked against the golden captures on one machine, not only
// the best one the processor has.
#pragma once

#include <array>
#include <cstring>
#include <optional>

#include "base/cpu_features.h"

namespace orvane {

enum class LoopForm { plain, sse2, avx2 };

constexpr std::array<LoopForm, 3> allLoopForms = {LoopForm::plain, LoopForm::sse2, LoopForm::avx2};

constexpr const char* loopFormName(LoopForm form) {
  switch (form) {
    case LoopForm::plain:
      return "plain";
    case LoopForm::sse2:
      return "sse2";
    case LoopForm::avx2:
      return "avx2";
  }
  return "plain";
}

inline std::optional<LoopForm> parseLoopForm(const char* name) {
  for (LoopForm form : allLoopForms) {
    if (std::strcmp(name, loopFormName(form)) == 0) return form;
  }
  return std::nullopt;
}

// SSE2 comes with the build's target (every x86-64, and WebAssembly with
// SIMD); AVX2 also needs the processor.
inline bool loopFormRuns(LoopForm form) {
  switch (form) {
    case LoopForm::plain:
      return true;
    case LoopForm::sse2:
#if defined(__SSE2__)
      return true;
#else
      return false;
#endif
    case LoopForm::avx2:
#if defined(ORVANE_HAS_AVX2_LOOPS)
      return cpuHasAvx2();
#else
      return false;
#endif
  }
  return false;
}

inline LoopForm bestLoopForm() {
  if (loopFormRuns(LoopForm::avx2)) return LoopForm::avx2;
  if (loopFormRuns(LoopForm::sse2)) return LoopForm::sse2;
  return LoopForm::plain;
}

// The form ORVANE_LOOPS names, if this build and processor can run it; the
// best one when it is unset. Programs refuse other values before a Show is
// made, so here they only fall back.
inline LoopForm loopFormFromSetting(const char* value) {
  if (value == nullptr) return bestLoopForm();
  const std::optional<LoopForm> form = parseLoopForm(value);
  return form && loopFormRuns(*form) ? *form : bestLoopForm();
}

}  // namespace orvane
