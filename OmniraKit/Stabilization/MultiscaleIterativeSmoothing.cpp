/*
 * Turns two run-time values, the strength level and the end-target flag, into one of ten
 * compile-time instances of the smoothing pass, since the minimizers carry their coefficients as
 * constants.
 */
#include "OmniraKit/Stabilization/MultiscaleIterativeSmoothing.h"

namespace {

template <class Fine, template <class> class Anchored, template <class> class Free>
void runInstance(Filter& filter, qzquat* O, unsigned H, unsigned R) {
  if (filter.endTargetActive) {
    // The end target changes only the coarse 15-point minimizer, weight 1 here and 0 in the free
    // case; Fine keeps its half weight either way.
    MultiscaleIterativeSmoothing<30, Fine, Anchored>(filter, O, H, R);
  } else {
    MultiscaleIterativeSmoothing<30, Fine, Free>(filter, O, H, R);
  }
}

}  // namespace

// Level n selects smoothness mix n/4 for both window sizes: level 3 gives the 075S types, s =
// 0.75.
void runMultiscaleSmoothing(Filter& filter, qzquat* O, unsigned H, unsigned R, int32_t strengthLevel) {
  switch (strengthLevel) {
    case 0:
      runInstance<Minimizer__10P_1C_000S_050T_1F<Projector>, Minimizer__15P_1C_000S_100T_4F,
                  Minimizer__15P_1C_000S_000T_4F>(filter, O, H, R);
      break;
    case 1:
      runInstance<Minimizer__10P_1C_025S_050T_1F<Projector>, Minimizer__15P_1C_025S_100T_4F,
                  Minimizer__15P_1C_025S_000T_4F>(filter, O, H, R);
      break;
    case 2:
      runInstance<Minimizer__10P_1C_050S_050T_1F<Projector>, Minimizer__15P_1C_050S_100T_4F,
                  Minimizer__15P_1C_050S_000T_4F>(filter, O, H, R);
      break;
    case 3:
      runInstance<Minimizer__10P_1C_075S_050T_1F<Projector>, Minimizer__15P_1C_075S_100T_4F,
                  Minimizer__15P_1C_075S_000T_4F>(filter, O, H, R);
      break;
    case 4:
      runInstance<Minimizer__10P_1C_100S_050T_1F<Projector>, Minimizer__15P_1C_100S_100T_4F,
                  Minimizer__15P_1C_100S_000T_4F>(filter, O, H, R);
      break;
    // A level outside 0 … 4 runs no pass and leaves O unwritten.
    default:
      break;
  }
}
