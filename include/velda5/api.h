/* What every header of the interface needs: the standard types, C linkage and the export mark. */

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
