// The ways the scaled conversion (plat::ScaleToBgrx32) converts the rows of a YUY2 picture, for
// its tests: each must give the same bytes, and a test narrows the choice to reach each one.
#pragma once

#include "platform/video_target.h"

namespace plat {

enum class Yuy2ScalePath {
  kWindowPairs,  // AVX2: two blocks of eight columns a step, each shuffled out of one to four 16-byte loads
  kGather,       // SSE2: eight columns a step, each sample loaded on its own
  kPlain,        // one pixel at a time
};

// The fastest path calls may take from now on (kWindowPairs at start). A faster one than the
// processor or the columns allow is passed over for the next.
void SetFastestYuy2ScalePath(Yuy2ScalePath path);

// The path a call of ScaleToBgrx32 with this picture, source and width would take now, and in
// windowLoads (where given) how many 16-byte loads a block's window would need (0: none fits).
Yuy2ScalePath Yuy2ScalePathFor(const Picture &picture, const Rect &source, int width, int *windowLoads = nullptr);

}  // namespace plat
