/* The one place of the installer's version: read by the resource script and by the code. */
#ifndef QORVEL_VERSION_H
#define QORVEL_VERSION_H

#define QORVEL_VERSION_MAJOR 4
#define QORVEL_VERSION_MINOR 9
#define QORVEL_VERSION_PATCH 5
#define QORVEL_VERSION_BUILD 0

#define QORVEL_STRINGIFY2(x) #x
#define QORVEL_STRINGIFY(x) QORVEL_STRINGIFY2(x)

/* The module's own version text, "4.95": major, then minor and patch run together. */
#define QORVEL_MODULE_VERSION_TEXT \
    QORVEL_STRINGIFY(QORVEL_VERSION_MAJOR) "." QORVEL_STRINGIFY(QORVEL_VERSION_MINOR) QORVEL_STRINGIFY(QORVEL_VERSION_PATCH)

/* Who publishes the installer: its version block's CompanyName, and the Publisher Windows lists. */
#define QORVEL_PUBLISHER "QORVEL4 Installer Team"

#define QORVEL_VERSION_NUMBERS QORVEL_VERSION_MAJOR, QORVEL_VERSION_MINOR, QORVEL_VERSION_PATCH, QORVEL_VERSION_BUILD

#endif
