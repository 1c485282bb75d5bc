// Preloaded into a Qt program under X11: notes the monotonic time at which the program first puts
// window pixels on the server, into the file named by $FIRST_FRAME_FILE.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

std::atomic_bool noted{false};

void note_first_frame()
{
    if (noted.exchange(true))
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const char *path = std::getenv("FIRST_FRAME_FILE");
    if (!path)
        return;
    char text[64];
    const int length = std::snprintf(text,
                                     sizeof text,
                                     "%lld\n",
                                     static_cast<long long>(now.tv_sec) * 1'000'000'000LL
                                         + now.tv_nsec);
    const int file = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file >= 0) {
        [[maybe_unused]] const auto written = write(file, text, static_cast<size_t>(length));
        close(file);
    }
}

// The xcb libraries come in with the platform plugin, which is loaded in a scope of its own where
// RTLD_NEXT does not look: ask the library itself.
template<typename Function>
Function real_function(const char *library, const char *name)
{
    void *handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    if (!handle)
        handle = dlopen(library, RTLD_LAZY);
    return reinterpret_cast<Function>(dlsym(handle, name));
}

} // namespace

// The cookies are plain structs of one unsigned int; the arguments are passed through untouched.
struct Cookie
{
    unsigned int sequence;
};

extern "C" {

Cookie xcb_shm_put_image(void *c,
                         unsigned drawable,
                         unsigned gc,
                         unsigned short total_width,
                         unsigned short total_height,
                         unsigned short src_x,
                         unsigned short src_y,
                         unsigned short src_width,
                         unsigned short src_height,
                         short dst_x,
                         short dst_y,
                         unsigned char depth,
                         unsigned char format,
                         unsigned char send_event,
                         unsigned shmseg,
                         unsigned offset)
{
    note_first_frame();
    using Real = Cookie (*)(void *,
                            unsigned,
                            unsigned,
                            unsigned short,
                            unsigned short,
                            unsigned short,
                            unsigned short,
                            unsigned short,
                            unsigned short,
                            short,
                            short,
                            unsigned char,
                            unsigned char,
                            unsigned char,
                            unsigned,
                            unsigned);
    static const Real real = real_function<Real>("libxcb-shm.so.0", "xcb_shm_put_image");
    return real(c,
                drawable,
                gc,
                total_width,
                total_height,
                src_x,
                src_y,
                src_width,
                src_height,
                dst_x,
                dst_y,
                depth,
                format,
                send_event,
                shmseg,
                offset);
}

Cookie xcb_put_image(void *c,
                     unsigned char format,
                     unsigned drawable,
                     unsigned gc,
                     unsigned short width,
                     unsigned short height,
                     short dst_x,
                     short dst_y,
                     unsigned char left_pad,
                     unsigned char depth,
                     unsigned data_len,
                     const unsigned char *data)
{
    note_first_frame();
    using Real = Cookie (*)(void *,
                            unsigned char,
                            unsigned,
                            unsigned,
                            unsigned short,
                            unsigned short,
                            short,
                            short,
                            unsigned char,
                            unsigned char,
                            unsigned,
                            const unsigned char *);
    static const Real real = real_function<Real>("libxcb.so.1", "xcb_put_image");
    return real(c, format, drawable, gc, width, height, dst_x, dst_y, left_pad, depth, data_len, data);
}
}
