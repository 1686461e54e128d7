/* Loading the library on Windows. */

#include "loader.h"

#include "check.h"

#include <string.h>
#include <windows.h>

void* load_library(const char* path)
{
    HMODULE library = LoadLibraryA(path);
    CHECK(library != NULL);
    return library;
}

void unload_library(void* library)
{
    CHECK(FreeLibrary(library));
}

bool is_loaded(const char* path)
{
    return GetModuleHandleA(path) != NULL;
}

void* find_function(void* library, const char* name)
{
    FARPROC function = GetProcAddress(library, name);
    void* pointer = NULL;

    CHECK(function != NULL);
    memcpy(&pointer, &function, sizeof pointer);
    return pointer;
}

/* The system ends a library after the program's own handlers have run, and runs nothing of the program after that. */
void check_after_library(void (*check)(void))
{
    (void)check;
}

void yield_thread(void)
{
    SwitchToThread();
}
