// The fuzz targets see none of the machine's serial ports: scanning sysfs for
// them takes a hundred times longer than the whole read of a unit, and a port
// there could only get in the way. This definition takes the place of
// libudev's for the port enumeration linked into each target; the ports the
// targets list themselves are found as usual.
#include <libudev.h>

extern "C" int udev_enumerate_scan_devices(udev_enumerate*) {
    return 0;
}
