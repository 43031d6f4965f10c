// What the queue-serving test plug-in (libeffect_host_stream.so) does with the next effect it
// makes: the queues it hands out and how it answers the first block. A test sets it through the
// library's fakeStreamScript() before it creates the effect.
#pragma once

#include <cstdint>

struct FakeStreamScript {
    int32_t inputQueueSamples = 0;
    int32_t outputQueueSamples = 0;
    bool statusQueueUsable = true;  // false: open hands out a status queue no client can attach to
    // The first block's answer: its status record and this many samples on the output queue.
    int32_t blockStatus = 0;
    int32_t outputSamples = 0;
    // Exception codes of close() and destroyEffect (0: they succeed).
    int32_t closeException = 0;
    int32_t destroyException = 0;
};

using FakeStreamScriptFunction = void (*)(const FakeStreamScript*);
