# The version's one home is resources/version.h: the project, the packages
# and `--version` all read it from there.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../resources/version.h ZELVANOR_VERSION
     REGEX "^#define ZELVANOR_VERSION \"[0-9.]+\"$")
string(REGEX REPLACE "^#define ZELVANOR_VERSION \"([0-9.]+)\"$" "\\1" ZELVANOR_VERSION
       "${ZELVANOR_VERSION}")
if(NOT ZELVANOR_VERSION MATCHES "^[0-9]+(\\.[0-9]+)*$")
  message(FATAL_ERROR "resources/version.h defines no ZELVANOR_VERSION \"N.NN\"")
endif()
