#pragma once

#include <fitsio.h>

// cfitsio's registration of an I/O driver, which its public header leaves
// out (its internal header declares it, without C linkage for C++): the
// prefix of the file names it opens (such as "vesk-fd://") and its
// functions. Gives 0, or a cfitsio status.
extern "C" int fits_register_driver(char* prefix, int (*init)(), int (*shutdown)(),
                                    int (*setOptions)(int), int (*getOptions)(int*),
                                    int (*getVersion)(int*), int (*checkFile)(char*, char*, char*),
                                    int (*open)(char*, int, int*), int (*create)(char*, int*),
                                    int (*truncate)(int, LONGLONG), int (*close)(int),
                                    int (*remove)(char*), int (*size)(int, LONGLONG*),
                                    int (*flush)(int), int (*seek)(int, LONGLONG),
                                    int (*read)(int, void*, long), int (*write)(int, void*, long));
