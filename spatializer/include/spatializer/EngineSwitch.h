// Where one instance stands in an engine switch, and the gain ramp of each processed buffer.
//
// A switch walks a path of 11 buffers: 5 in which the old engine is heard fading out (gain 1 down
// to 0), then 6 in which only the new engine is heard fading in (0 up to 1); the two outputs are
// never mixed. After the 11th buffer the instance renders with the new engine. When the wanted
// engine goes back to the instance's own engine half-way, the path is walked back from where it
// stands, buffer by buffer, with the ramps reversed, so the level never jumps.
//
// Within a buffer of `frames` frames the gain is linear in the frame position, with g = 1 / frames
// in single precision:
//   fade-out buffer, F = 5..1 buffers left:  1 - ((5 - F) / 5 + (i * g) / 5)
//   fade-in buffer,  H = 6..1 buffers left:  (6 - H) / 6 + (i * g) / 6
// and the same expressions with the frame term subtracted when walking back.
//
// Threads: one per context, used only under the instance mutex. No allocation.
#pragma once

#include <spatializer/SpatializerTypes.h>

namespace aidl::obt::effects {

class TORVANE_EXPORT EngineSwitch {
  public:
    static constexpr int kFadeOutBuffers = 5;
    static constexpr int kFadeInBuffers = 6;
    static constexpr int kPathLength = kFadeOutBuffers + kFadeInBuffers;

    enum class Kind {
        kSteady,       // no switch: the current engine at full level
        kFadeOut,      // towards the wanted engine: the current engine fading out
        kFadeIn,       // towards the wanted engine: the wanted engine fading in
        kFadeOutUndo,  // walking back: the current engine fading in again
        kFadeInUndo,   // walking back: the other engine fading out again
    };

    struct Pass {
        Kind kind = Kind::kSteady;
        int buffersLeft = 0;  // F for the fade-out kinds, H for the fade-in kinds
        SpatializerType heard = SpatializerType::VARNOK;
        // True when the heard engine is the other one (rendered through the switch buffer).
        bool heardIsOther() const { return kind == Kind::kFadeIn || kind == Kind::kFadeInUndo; }
        bool faded() const { return kind != Kind::kSteady; }
        // Gain of frame `frame`; `step` is 1 / frames.
        float gain(int frame, float step) const;
    };

    // The buffer about to be processed by an instance rendering with `current` while the process
    // wants `wanted`.
    Pass plan(SpatializerType current, SpatializerType wanted) const;
    // Moves one buffer on after `pass`; true when the switch completed (the instance now renders
    // with the other engine).
    bool advance(const Pass& pass);

    // 0 when steady; 1..10 buffers walked along the path.
    int position() const { return mPosition; }

  private:
    int mPosition = 0;
};

}  // namespace aidl::obt::effects
