// A converter that talks as much as a real one on a long file: a few megabytes of progress lines.
#include <cstdio>
#include <string>

int main()
{
    const std::string line = "frame=  123 fps= 45 q=28.0 size=     256kB time=00:00:04.92 "
                             "bitrate= 426.2kbits/s speed=1.78x\r";
    for (int i = 0; i < 40'000; ++i)
        std::fputs(line.c_str(), stderr);
    return 0;
}
