// Encodes pictures as GIF files over giflib: one frame or an animation, each frame with the time it stays, and
// the loop extension. A picture of at most 255 colours keeps its colours exactly; one with more is reduced to
// a fixed cube of 6 x 7 x 6 colours. Pixels less than half opaque become the frame's transparent colour.
// Thread-safe (no shared state).
#pragma once

#include <vector>

#include <QImage>

#include "platform/rtl/sys_types.h"

// The GIF89a bytes of Frames, frame i shown DelaysMs[i] milliseconds (kept to hundredths of a second), the whole
// animation repeated LoopCount times after the first (0 for ever; -1 writes no loop extension). Each frame is
// drawn over the cleared picture. EInvalidGraphic when there is no frame, the frames differ in size, a size
// is 0 or above 65535, or giflib refuses.
// REQUIRES: DelaysMs.size() == Frames.size().
std::vector<Byte> EncodeGif(const std::vector<QImage>& Frames, const std::vector<Integer>& DelaysMs,
                            Integer LoopCount);
