/* Measures as on a machine of two processors (LD_PRELOAD=two_cores_shim.so taskset -c 0,1 COMMAND): the process
   is told the machine has NPROC_SHIM processors (default 2), as std::thread::hardware_concurrency() says on a
   machine of two. Pinning alone leaves that count at the host's, and a program that sizes its threads from it
   would keep the big host's threads on two processors. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

static int processors(void) {
    const char* count = getenv("NPROC_SHIM");
    return count ? atoi(count) : 2;
}

int get_nprocs(void) { return processors(); }
int get_nprocs_conf(void) { return processors(); }

long sysconf(int name) {
    static long (*real)(int);
    if (name == _SC_NPROCESSORS_ONLN || name == _SC_NPROCESSORS_CONF)
        return processors();
    if (!real)
        real = (long (*)(int))dlsym(RTLD_NEXT, "sysconf");
    return real(name);
}
