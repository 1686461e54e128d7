/* Loading and unloading the library by hand, as a game that leaves it does. Each system has a file for this. */

#ifndef VELDA5_TESTS_LOADER_H
#define VELDA5_TESTS_LOADER_H

#include <stdbool.h>
#include <string.h>

/* Never null. */
void* load_library(const char* path);
void unload_library(void* library);
bool is_loaded(const char* path);
/* Never null. */
void* find_function(void* library, const char* name);
/* Sets the pointer `function_` to the export `function` of `library`, without converting an object pointer to a
 * function pointer, which C leaves undefined. */
#define LOAD(function) memcpy(&function##_, &(void*){find_function(library, #function)}, sizeof(void*))

/* Runs `check` at exit after the library has ended, on a system where a program can run anything that late. Must
 * be called before the library is loaded. */
void check_after_library(void (*check)(void));

void yield_thread(void);

#endif
