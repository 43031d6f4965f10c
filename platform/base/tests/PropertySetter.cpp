// Test helper: another process on the same device root. Sets each key given to "0", "1", ...
// "<rounds - 1>" in turn, round by round. Exit status 0 when every set was taken.
//   platform_property_setter <rounds> <key>...
#include <cutils/properties.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const int rounds = atoi(argv[1]);
    int status = 0;
    for (int round = 0; round < rounds; ++round) {
        const std::string value = std::to_string(round);
        for (int i = 2; i < argc; ++i) {
            if (property_set(argv[i], value.c_str()) != 0) status = 1;
        }
    }
    return status;
}
