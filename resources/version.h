// Product identity, shared by --version, the window and the Windows resources.
#pragma once

#define ZELVANOR_COMPANY "Tobrenk"
#define ZELVANOR_PRODUCT "Zelvanor"
#define ZELVANOR_VERSION "1.00"
#define ZELVANOR_FILE_NAME "Zelvanor.exe"
#define ZELVANOR_VERSION_NUMBERS 1, 0, 0, 0
#define ZELVANOR_CAPTION "\"Zelvanor\" by Tobrenk"
