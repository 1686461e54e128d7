/* What every export answers before the library is started, and once it has been abandoned. */

#ifndef VELDA5_TESTS_ANSWERS_H
#define VELDA5_TESTS_ANSWERS_H

#include <stdbool.h>
#include <stdint.h>

/* An export's answer: its code, if it has one, and the rest of it. */
struct answer
{
    bool has_code;
    uint32_t code;
    char shape[160];
};

/* Asks every export of a library that has been loaded for the first time, and not started. */
void note_answers_before_the_start(void* library);
/* Asks them again once the library has been abandoned, and tells each that answers otherwise than it did before the
 * start, but for a code, which must be VELDA5_SDK_INVALID_STATE. */
void check_answers_once_abandoned(void* library);

#endif
