/* Loading the library on a POSIX system. */

#define _POSIX_C_SOURCE 200809L

#include "loader.h"

#include "check.h"

#include <dlfcn.h>
#include <sched.h>

void* load_library(const char* path)
{
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    CHECK(library != NULL);
    return library;
}

void unload_library(void* library)
{
    dlclose(library);
}

bool is_loaded(const char* path)
{
    return dlopen(path, RTLD_NOW | RTLD_NOLOAD) != NULL;
}

void* find_function(void* library, const char* name)
{
    void* function = dlsym(library, name);
    CHECK(function != NULL);
    return function;
}

/* Handlers run in reverse order of their registration, and the library registers its end when it is loaded. */
void check_after_library(void (*check)(void))
{
    atexit(check);
}

void yield_thread(void)
{
    sched_yield();
}
