/*
 * Accepts a draw only when its reds rise strictly within 1..33 and its blue lies within 1..16.
 */
#include "ssq/draw.h"

namespace ssq {

bool IsSoundDraw(const Draw& draw) {
  int previous = 0;
  for (int red : draw.reds) {
    if (red <= previous || red > kRedCount) return false;
    previous = red;
  }
  return draw.blue >= 1 && draw.blue <= kBlueCount;
}

}  // namespace ssq
