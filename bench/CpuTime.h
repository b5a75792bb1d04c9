// CPU time (user and system) from getrusage, in milliseconds.
#pragma once

#include <sys/resource.h>

inline double CpuMs(int who) {
    rusage r{};
    getrusage(who, &r);
    return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 +
           (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
}
