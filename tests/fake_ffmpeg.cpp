// Stands in for the converter in tests. It appends its argument vector to $FAKE_FFMPEG_LOG and acts
// on words in the input file's name:
//   fail   writes part of the output and, as its last error line, that the input is damaged,
//          then exits with status 1
//   crash  writes part of the output, then dies from a signal
//   sleep  writes part of the output, then sleeps for a minute
//   gate   waits until the file $FAKE_FFMPEG_GATE exists
//   flood  writes 16 MiB to its error stream and 1 MiB to its output stream first
//   stdin  exits with status 3 unless its standard input is at its end within two seconds
//   big    writes 1 MiB of output, and exits with status 1 when the disk does not take it all
//   progress  tells a 12-second input's length, then its progress as a converter does, one
//          second of it every 300 ms, each update cut in two writes; with gate, waits for the
//          gate only after the last update
//   fast   describes a 20-second input as 60 frames a second with 96 kHz sound before it
//          converts; unless told to make it 30 frames and 48 kHz, tells that it is half done and
//          sleeps for a minute
//   unsteady  tells a one-hour input's length, then its progress every 300 ms for 7.5 seconds, at
//          a pace that changes so that each update moves the time left by more than a minute
//   tracks describes an input with two subtitle tracks, English by default and Hebrew; unless told
//          to burn subtitles in, sleeps for a minute
//   refused  fails, as a converter does on subtitles it cannot read, when told to burn them in,
//          after a progress line with no frame converted
//   shortsound  crashes as FFmpeg 5.1 does on sound too short for its leveller, when told to
//          level the sound ("dynaudnorm" among the "-af" filters)
//   early  fails before its first frame for a reason of its own, an encoder it lacks, after the
//          subtitles' filter, told to burn them in, has said which font it takes
// Told to take a subtitle track out ("-map 0:s:N"), it writes a SubRip file whose one cue says
// "track N" to the output and exits with status 0, or with "early" in the name fails as above.
// Anything else: an existing input gives an output holding "converted:<input>" and status 0, and,
// told to burn in subtitles, the "-vf" item and the subtitle file's bytes on lines after it; a
// missing one says so on the error stream and exits with status 1.
// With $FAKE_FFMPEG_BEFORE_5_1 set it rejects -fps_mode as FFmpeg 4 does; "-version" ends it with
// status 0 once the options are taken, or, with $FAKE_FFMPEG_QUESTION_GATE set, once the file of
// that name exists beside this program (for two minutes at most), as a converter that waits on
// something before it answers.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#ifndef _WIN32
#include <poll.h>
#include <unistd.h>
#endif

namespace {

bool has(const std::string &name, const char *word)
{
    return name.find(word) != std::string::npos;
}

void log_arguments(int argc, char **argv)
{
    const char *log_path = std::getenv("FAKE_FFMPEG_LOG");
    if (!log_path)
        return;
    std::string record;
    for (int i = 0; i < argc; ++i) {
        record += argv[i];
        record += '\x1f';
    }
    record += '\x1e';
    std::ofstream(log_path, std::ios::app | std::ios::binary) << record;
}

bool stdin_at_end_soon()
{
#ifdef _WIN32
    return std::fgetc(stdin) == EOF;
#else
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, 2000) <= 0)
        return false;
    char byte;
    return read(STDIN_FILENO, &byte, 1) == 0;
#endif
}

void wait_for_gate()
{
    const char *gate = std::getenv("FAKE_FFMPEG_GATE");
    for (int i = 0; gate && i < 2000 && !std::filesystem::exists(gate); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void wait_for_question_gate(const char *program)
{
    const char *name = std::getenv("FAKE_FFMPEG_QUESTION_GATE");
    if (!name)
        return;
    const std::filesystem::path gate = std::filesystem::path(program).parent_path() / name;
    for (int i = 0; i < 24'000 && !std::filesystem::exists(gate); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void write_now(const std::string &text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void tell_progress(bool then_wait_for_gate)
{
    write_now("Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'progress.mp4':\n"
              "  Metadata:\n    major_brand     : isom\n"
              "  Duration: 00:00:12.00, start: 0.000000, bitrate: 300 kb/s\n"
              "  Stream #0:0[0x1](und): Video: h264 (High), yuv420p, 640x360, 25 fps\n"
              "Output #0, mp4, to 'out.mp4':\n"
              "Press [q] to stop, [?] for help\n");
    for (int second = 1; second <= 12; ++second) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        char update[160];
        std::snprintf(
            update,
            sizeof update,
            "frame=%5d fps= 83 q=28.0 size=%8dkB time=00:00:%02d.00 bitrate= 250.0kbits/s "
            "speed=3.33x    \r",
            second * 25,
            second * 30,
            second);
        const std::string line = update;
        const std::size_t cut = line.find("time=") + 7;
        write_now(line.substr(0, cut));
        write_now(line.substr(cut));
    }
    if (then_wait_for_gate)
        wait_for_gate();
    write_now("\nvideo:360kB audio:0kB subtitle:0kB other streams:0kB global headers:0kB\n");
}

// The input's clock at each update is chosen so that the time left, as a batch of this one file
// reckons it, is 2400 s less 80 s for each update: 1600 s after three seconds, 400 s at the end.
void tell_unsteady_progress()
{
    constexpr double length = 3600.0;
    write_now("Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'unsteady.mp4':\n"
              "  Duration: 01:00:00.00, start: 0.000000, bitrate: 300 kb/s\n"
              "Press [q] to stop, [?] for help\n");
    for (int update = 1; update <= 25; ++update) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const double seconds = 0.3 * update;
        const double left = 2400.0 - 80.0 * update;
        const double position = seconds * length / (left + seconds);
        char line[160];
        std::snprintf(
            line,
            sizeof line,
            "frame=%5d fps= 83 q=28.0 size=%8dkB time=00:%02d:%05.2f bitrate= 250.0kbits/s "
            "speed=3.33x    \r",
            update * 25,
            update * 30,
            int(position) / 60,
            position - 60.0 * (int(position) / 60));
        write_now(line);
    }
    write_now("\nvideo:360kB audio:0kB subtitle:0kB other streams:0kB global headers:0kB\n");
}

void flood()
{
    const std::string chunk(64 * 1024, 'x');
    for (int i = 0; i < 256; ++i)
        std::fwrite(chunk.data(), 1, chunk.size(), stderr);
    for (int i = 0; i < 16; ++i)
        std::fwrite(chunk.data(), 1, chunk.size(), stdout);
    std::fflush(stdout);
}

// The subtitle file a "-vf" item names, its escapes for the filter graph and for the option taken
// off; empty when it burns in none.
std::string subtitle_file(const std::string &filters)
{
    const std::string start = "subtitles=filename=";
    const std::size_t at = filters.find(start);
    if (at == std::string::npos)
        return {};
    std::string once;
    for (std::size_t i = at + start.size(); i < filters.size(); ++i) {
        if (filters[i] == '\\' && i + 1 < filters.size())
            once += filters[++i];
        else if (filters[i] == ',' || filters[i] == ';')
            break;
        else
            once += filters[i];
    }
    std::string file;
    for (std::size_t i = 0; i < once.size(); ++i) {
        if (once[i] == '\\' && i + 1 < once.size())
            file += once[++i];
        else if (once[i] == ':')
            break;
        else
            file += once[i];
    }
    return file;
}

} // namespace

int main(int argc, char **argv)
{
    log_arguments(argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "-version")
            wait_for_question_gate(argv[0]);
    }
    for (int i = 1; i < argc; ++i) {
        if (std::getenv("FAKE_FFMPEG_BEFORE_5_1") && std::string(argv[i]) == "-fps_mode") {
            std::fprintf(stderr, "Unrecognized option 'fps_mode'.\n");
            std::fprintf(stderr, "Error splitting the argument list: Option not found\n");
            return 1;
        }
    }
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "-version")
            return 0;
    }
    if (argc < 5)
        return 2;
    const std::string input = argv[3];
    const std::string output = argv[argc - 1];
    const std::string name = input.substr(input.find_last_of("/\\") + 1);

    if (has(name, "fast")) {
        write_now("Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'fast.mp4':\n"
                  "  Duration: 00:00:20.00, start: 0.000000, bitrate: 300 kb/s\n"
                  "  Stream #0:0[0x1](und): Video: h264 (High), yuv420p, 1280x720, 60 fps, 60 tbr, "
                  "15360 tbn (default)\n"
                  "  Stream #0:1[0x2](und): Audio: pcm_s24le, 96000 Hz, stereo, s32 (default)\n"
                  "Stream mapping:\n"
                  "  Stream #0:0 -> #0:0 (h264 (native) -> h264 (libx264))\n"
                  "  Stream #0:1 -> #0:1 (pcm_s24le (native) -> aac (native))\n"
                  "Press [q] to stop, [?] for help\n");
        bool at_phone_rates = false;
        for (int i = 1; i + 1 < argc; ++i) {
            if (std::string(argv[i]) == "-ar" && std::string(argv[i + 1]) == "48000")
                at_phone_rates = std::string(argv[5]).rfind("fps=30/1,", 0) == 0;
        }
        if (!at_phone_rates) {
            std::ofstream(output, std::ios::binary) << "partial";
            write_now("frame=  600 fps=300 q=28.0 size=     300kB time=00:00:10.00 "
                      "bitrate= 250.0kbits/s speed=5x    \r");
            std::this_thread::sleep_for(std::chrono::minutes(1));
            return 0;
        }
    }
    if (has(name, "early")) {
        // The filter that draws subtitles tells which font it picks, whatever fails after it.
        if (std::string(argc > 5 ? argv[5] : "").find("subtitles=") != std::string::npos)
            std::fprintf(stderr,
                         "[Parsed_subtitles_4 @ 0x55d0c0] fontselect: (DejaVu Sans Condensed, "
                         "700, 0) -> DejaVuSansCondensed-Bold, 0, DejaVuSansCondensed-Bold\n");
        std::fprintf(stderr, "Unknown encoder 'libx264'\n");
        return 1;
    }
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string item = argv[i], next = argv[i + 1];
        if (item == "-map" && next.rfind("0:s:", 0) == 0) {
            std::ofstream(output, std::ios::binary)
                << "1\n00:00:00,000 --> 00:00:05,000\ntrack " << next.substr(4) << "\n";
            return 0;
        }
    }
    const std::string filters = argc > 5 ? argv[5] : "";
    const std::string subtitles = subtitle_file(filters);
    if (has(name, "tracks")) {
        write_now("Input #0, matroska,webm, from 'tracks.mkv':\n"
                  "  Duration: 00:00:20.00, start: 0.000000, bitrate: 300 kb/s\n"
                  "  Stream #0:0: Video: h264 (High), yuv420p, 640x360, 25 fps, 25 tbr, 1k tbn\n"
                  "  Stream #0:1(eng): Subtitle: subrip (default)\n"
                  "  Stream #0:2(heb): Subtitle: subrip\n"
                  "Stream mapping:\n"
                  "  Stream #0:0 -> #0:0 (h264 (native) -> h264 (libx264))\n"
                  "Press [q] to stop, [?] for help\n");
        if (subtitles.empty()) {
            std::ofstream(output, std::ios::binary) << "partial";
            std::this_thread::sleep_for(std::chrono::minutes(1));
            return 0;
        }
    }
    if (has(name, "refused") && !subtitles.empty()) {
        // As FFmpeg 7 and later tell while their filters start.
        write_now("frame=    0 fps=0.0 q=0.0 size=       0kB time=N/A bitrate=N/A speed=N/A    \r");
        std::fprintf(stderr,
                     "[Parsed_subtitles_4 @ 0x55d0c0] Unable to open %s\n",
                     subtitles.c_str());
        std::fprintf(stderr,
                     "[AVFilterGraph @ 0x55d0c1] Error initializing filter 'subtitles' with args "
                     "'%s'\n"
                     "Error reinitializing filters!\n"
                     "Failed to inject frame into filter network: Invalid data found when "
                     "processing input\n"
                     "Error while processing the decoded data for stream #0:0\n"
                     "Conversion failed!\n",
                     filters.c_str());
        return 1;
    }
    if (has(name, "stdin") && !stdin_at_end_soon())
        return 3;
    if (has(name, "flood"))
        flood();
    if (has(name, "unsteady"))
        tell_unsteady_progress();
    if (has(name, "progress"))
        tell_progress(has(name, "gate"));
    else if (has(name, "gate"))
        wait_for_gate();
    if (has(name, "shortsound")) {
        for (int i = 1; i + 1 < argc; ++i) {
            if (std::string(argv[i]) == "-af"
                && std::string(argv[i + 1]).find("dynaudnorm") != std::string::npos) {
                std::ofstream(output, std::ios::binary) << "partial";
                std::abort();
            }
        }
    }
    if (has(name, "fail") || has(name, "crash") || has(name, "sleep")) {
        std::ofstream(output, std::ios::binary) << "partial";
        if (has(name, "fail")) {
            std::fprintf(stderr, "frame=    1 fps=0.0 q=0.0 size=       0kB\r");
            std::fprintf(stderr, "%s: Invalid data found when processing input\n", input.c_str());
            std::fprintf(stderr, "Conversion failed!\n");
        }
        if (has(name, "crash"))
            std::abort();
        if (has(name, "sleep"))
            std::this_thread::sleep_for(std::chrono::minutes(1));
        return 1;
    }
    if (!std::filesystem::is_regular_file(input)) {
        std::fprintf(stderr, "%s: No such file or directory\n", input.c_str());
        return 1;
    }
    if (has(name, "big")) {
        std::ofstream file(output, std::ios::binary);
        const std::string chunk(64 * 1024, 'v');
        for (int i = 0; i < 16 && file; ++i)
            file.write(chunk.data(), std::streamsize(chunk.size()));
        file.close();
        return file ? 0 : 1;
    }
    std::ofstream converted(output, std::ios::binary);
    converted << "converted:" << input;
    if (!subtitles.empty())
        converted << '\n' << filters << '\n' << std::ifstream(subtitles, std::ios::binary).rdbuf();
    return 0;
}
