// Product identity, shared by --version, the window, the desktop entry's
// neighbours and the Windows resources (resources/zelvanor.rc), so it lives
// in one place. Plain macros, so the resource compiler can read them too;
// CMake reads ZELVANOR_VERSION for the project and the packages
// (cmake/version.cmake), so keep its one-line form.
#pragma once

#define ZELVANOR_COMPANY "Tobrenk"
#define ZELVANOR_PRODUCT "Zelvanor"
#define ZELVANOR_INTERNAL_NAME "Zelvanor"
#define ZELVANOR_ORIGINAL_FILENAME "Zelvanor.exe"
#define ZELVANOR_VERSION "1.00"
#define ZELVANOR_VERSION_NUMBERS 1, 0, 0, 0
#define ZELVANOR_CAPTION "\"Zelvanor\" by Tobrenk"
