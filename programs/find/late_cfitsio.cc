// cfitsio's functions that vesk-find calls, loaded on first use.

#include <fitsio.h>

#include "find/late_library.h"
#include "tableout/fits_driver.h"

// Names cfitsio's library once for all the entries below. They go by the short names, such as
// ffclos, because fitsio.h defines the long ones, such as fits_close_file, as macros for them.
// Opening a file goes one step further: fits_open_file stands for ffopen, itself a macro that
// calls ffopentest with the header's CFITSIO_SONAME in front, so ffopentest is the function that
// needs an entry. The ffcmsg entry becomes VESK_LATE_FUNCTION(VESK_CFITSIO_SONAME, void, ffcmsg,
// (void), ()).
#define VESK_CFITSIO(returned, name, parameters, arguments) \
  VESK_LATE_FUNCTION(VESK_CFITSIO_SONAME, returned, name, parameters, arguments)

// Types and order need care when an entry is changed. ffgnrwll stores its row count through a
// LONGLONG pointer but ffgrsz through a long pointer, and the two can differ in size. ffgcv takes
// null before values, whereas ffgcf takes values before nulls. In fits_register_driver, close and
// flush share one type, as do truncate and seek, so the compiler would not notice a swap. The
// soname of ffopentest is an interface number, not the library's file name. ffomem keeps the
// buffer and size pointers, so both variables must outlive the open file.
VESK_CFITSIO(int, ffclos, (fitsfile * f, int* status), (f, status))
VESK_CFITSIO(void, ffcmsg, (void), ())
VESK_CFITSIO(int, ffcrtb,
             (fitsfile * f, int type, LONGLONG rows, int fields, char** names, char** forms,
              char** units, const char* extension, int* status),
             (f, type, rows, fields, names, forms, units, extension, status))
VESK_CFITSIO(int, ffdkopn, (fitsfile * *f, const char* name, int mode, int* status),
             (f, name, mode, status))
VESK_CFITSIO(void, ffgerr, (int status, char* text), (status, text))
VESK_CFITSIO(int, ffghadll,
             (fitsfile * f, LONGLONG* headerStart, LONGLONG* dataStart, LONGLONG* dataEnd,
              int* status),
             (f, headerStart, dataStart, dataEnd, status))
VESK_CFITSIO(int, ffopentest, (int soname, fitsfile** f, const char* name, int mode, int* status),
             (soname, f, name, mode, status))
VESK_CFITSIO(int, fits_register_driver,
             (char* prefix, int (*init)(), int (*shutdown)(), int (*setOptions)(int),
              int (*getOptions)(int*), int (*getVersion)(int*),
              int (*checkFile)(char*, char*, char*), int (*open)(char*, int, int*),
              int (*create)(char*, int*), int (*truncate)(int, LONGLONG), int (*close)(int),
              int (*remove)(char*), int (*size)(int, LONGLONG*), int (*flush)(int),
              int (*seek)(int, LONGLONG), int (*read)(int, void*, long),
              int (*write)(int, void*, long)),
             (prefix, init, shutdown, setOptions, getOptions, getVersion, checkFile, open, create,
              truncate, close, remove, size, flush, seek, read, write))
VESK_CFITSIO(int, ffmcom, (fitsfile * f, const char* key, const char* comment, int* status),
             (f, key, comment, status))
VESK_CFITSIO(int, ffmkky,
             (const char* key, char* value, const char* comment, char* card, int* status),
             (key, value, comment, card, status))
VESK_CFITSIO(int, ffmvec, (fitsfile * f, int column, LONGLONG length, int* status),
             (f, column, length, status))
VESK_CFITSIO(int, ffpkls,
             (fitsfile * f, const char* key, const char* value, const char* comment, int* status),
             (f, key, value, comment, status))
VESK_CFITSIO(int, ffpky,
             (fitsfile * f, int type, const char* key, void* value, const char* comment,
              int* status),
             (f, type, key, value, comment, status))
VESK_CFITSIO(int, ffpkys,
             (fitsfile * f, const char* key, const char* value, const char* comment, int* status),
             (f, key, value, comment, status))
VESK_CFITSIO(int, ffprec, (fitsfile * f, const char* card, int* status), (f, card, status))
VESK_CFITSIO(int, ffptbb,
             (fitsfile * f, LONGLONG row, LONGLONG first, LONGLONG count, unsigned char* values,
              int* status),
             (f, row, first, count, values, status))
VESK_CFITSIO(int, ffpunt, (fitsfile * f, const char* key, const char* unit, int* status),
             (f, key, unit, status))
VESK_CFITSIO(int, ffeqty,
             (fitsfile * f, int column, int* type, long* repeat, long* width, int* status),
             (f, column, type, repeat, width, status))
VESK_CFITSIO(int, ffgcdw, (fitsfile * f, int column, int* width, int* status),
             (f, column, width, status))
VESK_CFITSIO(int, ffgcv,
             (fitsfile * f, int type, int column, LONGLONG row, LONGLONG element, LONGLONG count,
              void* null, void* values, int* anyNull, int* status),
             (f, type, column, row, element, count, null, values, anyNull, status))
VESK_CFITSIO(int, ffgky,
             (fitsfile * f, int type, const char* key, void* value, char* comment, int* status),
             (f, type, key, value, comment, status))
VESK_CFITSIO(int, ffgtcl,
             (fitsfile * f, int column, int* type, long* repeat, long* width, int* status),
             (f, column, type, repeat, width, status))
VESK_CFITSIO(int, ffgcf,
             (fitsfile * f, int type, int column, LONGLONG row, LONGLONG element, LONGLONG count,
              void* values, char* nulls, int* anyNull, int* status),
             (f, type, column, row, element, count, values, nulls, anyNull, status))
VESK_CFITSIO(int, ffomem,
             (fitsfile * *f, const char* name, int mode, void** buffer, size_t* size, size_t delta,
              void* (*reallocate)(void*, size_t), int* status),
             (f, name, mode, buffer, size, delta, reallocate, status))
VESK_CFITSIO(int, ffgncl, (fitsfile * f, int* columns, int* status), (f, columns, status))
VESK_CFITSIO(int, ffgnrwll, (fitsfile * f, LONGLONG* rows, int* status), (f, rows, status))
VESK_CFITSIO(int, ffgrsz, (fitsfile * f, long* rows, int* status), (f, rows, status))
VESK_CFITSIO(int, ffmahd, (fitsfile * f, int hdu, int* type, int* status), (f, hdu, type, status))
VESK_CFITSIO(int, ffthdu, (fitsfile * f, int* hdus, int* status), (f, hdus, status))
