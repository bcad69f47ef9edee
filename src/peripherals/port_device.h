#pragma once
// Port names of the station's settings to serial devices of this computer, and the checks
// that keep a port from being shared with another program.
#include <QString>

namespace peripherals {

// The device of a port name, or an empty text when no device answers to it.
// - A name set with setPortDevice() or listed in the environment variable
//   VALTO_SERIAL_PORTS ("COM3=/dev/ttyUSB0;COM4=/dev/ttyACM0") maps to that device.
// - A DOS device name (session::dosDeviceName, the table the printer ports use too) is that device: "COMn" (any letter case, every
//   n >= 1) is the n-th serial port, /dev/ttyS(n-1) on Linux, the name itself on Windows.
// - A name with a "/" is a device path, and any other name a device in /dev. Since the
//   settings keep names in upper case, each part of the path is found without regard to
//   letter case ("/DEV/PTS/3" is /dev/pts/3); a part that matches more than one entry of
//   its folder only by letter case is not resolved.
QString serialDevicePath(const QString& portName);

// Maps a port name to a device path ahead of every other rule (an empty path removes
// the mapping). For stations whose readers hang on adapters, and for tests.
void setPortDevice(const QString& portName, const QString& devicePath);

// Whether a descriptor other than `ownDescriptor` of the process `ownPid`, in this or any
// other process, has the character device of `devicePath` open. Linux only; elsewhere
// the operating system's exclusive open is relied upon and this gives false.
bool deviceHeldElsewhere(const QString& devicePath, long ownPid, int ownDescriptor);

}  // namespace peripherals
