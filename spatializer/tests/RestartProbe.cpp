// A host process of its own for the restart test: loads libtorvane, optionally chooses an engine
// through the vendor parameter, renders one block of constant 5.1 input and prints the first
// output sample. Usage: spatializer_restart_probe [engine]
#include <cstdio>
#include <cstdlib>

#include "TorvaneTestSupport.h"

int main(int argc, char** argv) {
    using namespace torvane_test;
    writeEngineFiles();
    Instance instance = startInstance(k5Point1, 480);
    if (!instance.client) return 2;
    if (argc > 1) {
        const auto status =
            instance.effect->setParameter(vendorParameter(setRecordInt(0x120, std::atoi(argv[1]))));
        if (!status.isOk()) return 3;
    } else {
        std::vector<float> out;
        if (!instance.pass(constantBlock(480, 6, 1.0f), &out) || out.empty()) return 4;
        std::printf("%.3f\n", out[0]);
    }
    stopInstance(instance);
    return 0;
}
