/* The smallest game: it starts the library and ends it. */

#include <velda5/velda5.h>

#include <stdio.h>
#include <string.h>

/* Drives the library from plain C through start, one update and end, and exits with 0 only if the
   version matches, the start succeeds and the end really took effect. */
int main(void)
{
    const velda5_environment environment = {"title-id", 0};
    const velda5_kova_environment kova_environment = {"kova-title-id", 0};

    if (strcmp(velda5_get_sdk_version(), "light-5.9.0.155-default") != 0 ||
        velda5_init("Game", &environment, &kova_environment, "1.0", NULL, NULL) != VELDA5_SUCCESS ||
        !velda5_is_initialized())
        return 1;
    velda5_update();
    velda5_term();
    puts("The game ran.");
    return velda5_is_initialized() ? 1 : 0;
}
