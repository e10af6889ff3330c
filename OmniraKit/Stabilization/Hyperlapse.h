// The hyperlapse selector's C interface: buffers camera frames, chooses the frames of a sped-up
// clip by dynamic programming over pairs of frames, and returns them stabilized by a trajectory
// smoother. A context takes one call at a time, on any thread. It is several hundred kilobytes:
// allocate it on the heap, never on a thread's stack. Nothing here allocates.
#pragma once

#include <cstdint>

#include "OmniraKit/Stabilization/Lullex.h"
#include "OmniraKit/Stabilization/Rotation.h"

extern "C" {

typedef struct HyperlapseConfig {
  float speedDeviationWeight;  // a step's deviation from the speed-up
  float speedChangeWeight;     // the change of speed between consecutive steps
  float velocityWeight;        // the squared rotation between consecutive kept frames
  float accelerationWeight;    // the squared second difference of rotation
  float frameMotionWeight;     // the rotation within one frame
  uint32_t siftThreshold;      // pending frames at which streaming sifts
  uint32_t stabilizeBatch;     // most selected frames stabilized in one streaming step
  uint32_t pruneSpan;          // span of the pruning of unpromising frames; below 2: none
  float speedup;               // input frames per output frame, given to each new frame
  uint32_t minStep;            // smallest distance in sequence numbers between kept frames
  uint32_t maxStep;            // largest such distance
} HyperlapseConfig;

#define HYPERLAPSE_MAX_FRAMES 300
#define HYPERLAPSE_PAIR_COUNT (HYPERLAPSE_MAX_FRAMES * (HYPERLAPSE_MAX_FRAMES + 1) / 2)

typedef struct HyperlapseContext {
  enum FrameState : uint16_t { Free = 0, Pending = 1, Selected = 2, Stabilized = 3 };

  // One buffered input frame; its slot is its position in records.
  struct FrameInfo {
    uint32_t seq;      // frameCounter when it was submitted
    uint16_t state;    // a FrameState
    uint16_t onPath;   // on the adopted chain; freeing a record does not clear it
    float speedup;     // the configuration at its submission
    uint32_t minStep;
    uint32_t maxStep;
    LullexFrame frame;
    void* userData;  // the client's pointer, returned when the frame is output or discarded
  };

  FrameInfo records[HYPERLAPSE_MAX_FRAMES];
  FrameInfo* map[HYPERLAPSE_MAX_FRAMES];  // the live records in ascending seq
  uint32_t frameWindow;
  uint32_t count;
  uint32_t entryPoint;
  uint32_t selectedCount;
  uint32_t stabilizedCount;
  uint32_t frameCounter;
  uint32_t totalSelected;
  uint32_t pruneMark;
  float nominalSpeedup;
  HyperlapseConfig config;
  float bestCost;  // 1e10: none
  uint32_t bestHorizon;
  FrameInfo anchors[2];  // the last selected frame, and the one before it
  LullexContext* smoother;
  // Working data of the sifting; pair (i, j), i ≤ j, at 300·i − i·(i − 1)/2 + (j − i).
  qzvec pathRotation[HYPERLAPSE_MAX_FRAMES];
  float nodeCost[HYPERLAPSE_MAX_FRAMES];
  float transitionCost[HYPERLAPSE_PAIR_COUNT];
  float pathCost[HYPERLAPSE_PAIR_COUNT];
  int32_t backPointer[HYPERLAPSE_PAIR_COUNT];
} HyperlapseContext;

// smoother may be null; otherwise it must be configured for one frame per operating sample.
int32_t hyperlapseConfigure(HyperlapseContext* context, uint32_t frameWindow, LullexContext* smoother,
                            float nominalSpeedup, HyperlapseConfig config);
int32_t hyperlapseSetSpeedup(HyperlapseContext* context, float speedup, uint32_t minStep, uint32_t maxStep);
int32_t hyperlapseBegin(HyperlapseContext* context);
int32_t hyperlapseGetEntryPoint(HyperlapseContext* context, uint32_t* entryPoint);
// The live record count; the three counts by state where given.
int32_t hyperlapseQuery(HyperlapseContext* context, uint32_t* pending, uint32_t* selected, uint32_t* stabilized);
int32_t hyperlapseSubmitFrame(HyperlapseContext* context, void* userData, LullexFrame frame);
int32_t hyperlapseSkipFrame(HyperlapseContext* context);
// Plans the chain of kept frames and decides at most maxCommit of the oldest pending frames.
int32_t hyperlapseSift(HyperlapseContext* context, uint32_t maxCommit, uint32_t* selectedOut, uint32_t* discardIO,
                       uint32_t* discardedSeqs, void** discardedUserData);
// Smooths the selected frames and marks up to n of them stabilized.
int32_t hyperlapseStabilize(HyperlapseContext* context, uint32_t n, uint32_t* stabilizedOut);
int32_t hyperlapseFetchSelected(HyperlapseContext* context, uint32_t max, uint32_t* seqs, uint32_t* slots);
int32_t hyperlapseFetchStabilized(HyperlapseContext* context, uint32_t format, uint32_t max, qzquat* quatOut,
                                  uint32_t* seqs, uint32_t* slots, uint32_t* fetched);
int32_t hyperlapseDrop(HyperlapseContext* context, uint32_t n, uint32_t* dropped);
// One streaming step: 1 when an output frame was produced, 0 when none, or an error.
int32_t hyperlapseStream(HyperlapseContext* context, const LullexFrame* frame, void** userData, uint32_t format,
                         uint32_t* seqOut, uint32_t* slotOut, qzquat* quatOut, uint32_t* discardIO,
                         uint32_t* discardedSeqs, void** discardedUserData);
// Sorts the first n record pointers by ascending seq.
void sortMap(HyperlapseContext::FrameInfo** map, int n);

}  // extern "C"

// Lists the live records in map in ascending seq (shared by every call that frees or overwrites).
void hyperlapseRebuildMap(HyperlapseContext* context);

// Marks a pending record discarded and reports it when the report has room.
struct HyperlapseDiscardReport {
  uint32_t capacity;
  uint32_t count;
  uint32_t* seqs;
  void** userData;

  void discard(HyperlapseContext* context, HyperlapseContext::FrameInfo* record);
};
