/*
 * Drives an engine switch as a path of buffer passes, stored as mPosition. The first
 * kFadeOutBuffers passes fade the old engine out, and the passes after that, up to kPathLength,
 * fade the new one in. plan picks each pass's kind, its remaining buffers and the engine heard,
 * from the current and wanted engine. advance then moves the position forward, or backward when
 * the choice has gone back mid-path, so the fade retraces its steps.
 */
#include <spatializer/EngineSwitch.h>

namespace aidl::obt::effects {

float EngineSwitch::Pass::gain(int frame, float step) const {
    const float position = static_cast<float>(frame) * step;
    const float out = static_cast<float>(kFadeOutBuffers);
    const float in = static_cast<float>(kFadeInBuffers);
    switch (kind) {
        case Kind::kSteady:
            return 1.0f;
        case Kind::kFadeOut:
            return 1.0f -
                   (static_cast<float>(kFadeOutBuffers - buffersLeft) / out + position / out);
        case Kind::kFadeIn:
            return static_cast<float>(kFadeInBuffers - buffersLeft) / in + position / in;
        case Kind::kFadeOutUndo:
            return 1.0f -
                   (static_cast<float>(kFadeOutBuffers - buffersLeft) / out - position / out);
        case Kind::kFadeInUndo:
            return static_cast<float>(kFadeInBuffers - buffersLeft) / in - position / in;
    }
    return 1.0f;
}

EngineSwitch::Pass EngineSwitch::plan(SpatializerType current, SpatializerType wanted) const {
    Pass pass;
    if (current != wanted) {
        if (mPosition < kFadeOutBuffers) {
            pass.kind = Kind::kFadeOut;
            pass.buffersLeft = kFadeOutBuffers - mPosition;
            pass.heard = current;
        } else {
            pass.kind = Kind::kFadeIn;
            // The fade-in counts its remaining buffers against the path's end, not against the
            // fade-out's length.
            pass.buffersLeft = kPathLength - mPosition;
            pass.heard = wanted;
        }
    } else if (mPosition == 0) {
        pass.heard = current;
    } else if (mPosition <= kFadeOutBuffers) {
        pass.kind = Kind::kFadeOutUndo;
        pass.buffersLeft = kFadeOutBuffers - mPosition;
        pass.heard = current;
    } else {
        pass.kind = Kind::kFadeInUndo;
        pass.buffersLeft = kPathLength - mPosition;
        // Past the fade-out, the engine being faded in is the other one, and it is faded back out
        // here.
        pass.heard = otherEngine(current);
    }
    return pass;
}

bool EngineSwitch::advance(const Pass& pass) {
    switch (pass.kind) {
        case Kind::kSteady:
            return false;
        case Kind::kFadeOut:
        case Kind::kFadeIn:
            // Reaching kPathLength ends the path: the position wraps to 0, and true tells the
            // caller the switch has finished.
            if (++mPosition == kPathLength) {
                mPosition = 0;
                return true;
            }
            return false;
        case Kind::kFadeOutUndo:
        case Kind::kFadeInUndo:
            // An undo pass steps back one buffer; once mPosition reaches 0, plan returns a steady
            // pass.
            --mPosition;
            return false;
    }
    return false;
}

}  // namespace aidl::obt::effects
