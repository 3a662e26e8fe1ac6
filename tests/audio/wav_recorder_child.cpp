// Records frames like the viewer does (header, then each frame followed by a size update)
// and reports each finished frame on stdout, so a test can kill it mid-recording.
// Usage: wav_recorder_child FILE FRAMES
#include "audio/wav_file.h"
#include "test_files.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FILE FRAMES\n", argv[0]);
        return 2;
    }
    kestrovin::WavFile file;
    std::string error;
    if (!file.open(argv[1], error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::int32_t wavPos = 1;
    file.putBytes(wavPos, kestrovin::WavFile::header());
    file.writeSizes(wavPos);
    const int frames = std::atoi(argv[2]);
    for (int n = 0; n < frames; ++n) {
        file.putBytes(wavPos, kestrovin::test::patternFrame(n));
        file.writeSizes(wavPos);
        const std::string line = std::to_string(n + 1) + "\n";
        if (::write(STDOUT_FILENO, line.data(), line.size()) < 0) {
            return 1;
        }
        ::usleep(1000);
    }
    for (;;) {
        ::pause(); // wait for the test's SIGKILL
    }
}
