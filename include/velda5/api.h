/* What every header of the interface needs: the standard types, C linkage, the export and calling convention marks. */

#ifndef VELDA5_API_H
#define VELDA5_API_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if !defined(_WIN32)
#define VELDA5_API __attribute__((visibility("default")))
#elif defined(VELDA5_BUILDING_LIBRARY)
#define VELDA5_API __declspec(dllexport)
#else
#define VELDA5_API __declspec(dllimport)
#endif

/* The calling convention of every export and every callback: on Windows the C one, whatever the game's compiler takes
 * by default (Microsoft's /Gv makes it vectorcall), so a game of another default marks its callbacks VELDA5_CALL too.
 * It stands where a calling convention belongs: before a function's name, and before the `*` of a function pointer. */
#if defined(_WIN32)
#define VELDA5_CALL __cdecl
#else
#define VELDA5_CALL
#endif

/* clang-format off */
#ifdef __cplusplus
#define VELDA5_BEGIN_DECLS extern "C" {
#define VELDA5_END_DECLS }
#else
#define VELDA5_BEGIN_DECLS
#define VELDA5_END_DECLS
#endif
/* clang-format on */

#endif
