// How the colour filter's cut-off glides towards a far target. The filter is a direct-form
// recursion whose histories belong to the coefficients that made them: a far jump of the
// coefficients (a program change, "Colour" or "Delay Time" automated in steps) makes it
// ring far above full scale, even into overflow, at the low cut-offs whose poles sit close
// to z = 1. The design therefore moves by at most kCutoffGlideStep per kGlidePieceFrames,
// whatever the host's block size: a block runs in pieces of that length while the cut-off
// glides. A move within the factor designs the target at once.
#pragma once

#include <cstdint>

namespace soravel {

// The largest step measured to keep the peak after far jumps (every program change, on
// loud material peaking at 0.9, blocks of 32 to 512 frames) within 1.1: 1.3 reached 1.15,
// 1.5 reached 2.9. The whole range of cut-offs takes twelve steps, 17 ms at 44.1 kHz.
constexpr float kCutoffGlideStep = 1.25f;
constexpr uint32_t kGlidePieceFrames = 64;
/// The range of the cut-off, as a fraction of the sample rate.
constexpr float kLowestCutoff = 0.02f;
constexpr float kHighestCutoff = 0.25f;

/// Steps of a glide across the whole range.
constexpr uint32_t GlideSteps() {
    uint32_t steps = 0;
    for (float c = kLowestCutoff; c < kHighestCutoff; c *= kCutoffGlideStep) ++steps;
    return steps;
}

/// The designs of a block's earlier pieces while its cut-off glides, one per
/// kGlidePieceFrames; the block's last piece runs with the effect's current design. No
/// pieces: the whole block runs with that design.
struct FilterGlide {
    struct Piece {
        uint32_t end;               // the frame, from the block's start, after the piece
        float coefficients[6 + 5];  // b then a
    };
    static constexpr uint32_t kMaxPieces = GlideSteps() + 1;
    uint32_t count;
    Piece pieces[kMaxPieces];
};

}  // namespace soravel
