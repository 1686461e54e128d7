/* A game that finds the functions by name, as a game that loads the library by hand does: a function that the headers
 * give two names is one function, whichever name it is found by. */

#include "check.h"
#include "loader.h"

int main(int argc, char** argv)
{
    CHECK(argc == 2);
    void* library = load_library(argv[1]);

    CHECK(find_function(library, "velda5_release_velda5_user_id_epic_online_services_result_data") ==
          find_function(library, "velda5_release_velda5_user_id_result_data"));

    unload_library(library);
    return EXIT_SUCCESS;
}
