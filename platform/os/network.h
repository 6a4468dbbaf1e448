// Whether the machine is connected to a network, as the system's connection-state query answers it: a
// default route (IPv4 0.0.0.0/0 or IPv6 ::/0) on an interface other than loopback counts as a connection
// through the local network. Tests put a probe of their own in its place. Main thread (the probe is a plain
// global).
#pragma once

#include <functional>

#include "platform/os/handle.h"
#include "platform/rtl/sys_types.h"

constexpr DWORD INTERNET_CONNECTION_LAN = 0x02;

// True when connected; flags (when given) becomes INTERNET_CONNECTION_LAN then, else 0.
bool InternetGetConnectedState(DWORD* flags, DWORD reserved);

// Who answers in place of the routing table: tests set it; nullptr gives back the system's answer.
void SetInternetConnectionProbe(std::function<bool()> probe);
