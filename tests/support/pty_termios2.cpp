// The exact speed of a device, also a non-standard one, through termios2; kept apart
// because the kernel's termios2 header cannot live with the C library's <termios.h>.
#include <asm/ioctls.h>
#include <asm/termbits.h>

extern "C" int ioctl(int fd, unsigned long request, ...);

namespace ptytest {

unsigned deviceSpeed(int fd) {
    struct termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0) return 0;
    return t.c_ospeed;
}

}  // namespace ptytest
