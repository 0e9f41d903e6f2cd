// Compiler attributes, in one place: the library, its stand-ins and its tests use these macros
// instead of spelling attributes themselves.
#pragma once

// Checks the arguments of a printf-style function against its format: the format is parameter
// formatIndex (counting from 1, `this` included for members), the arguments start at firstArgument.
#if defined(__GNUC__)
#define TIERSTAMP_PRINTF(formatIndex, firstArgument) \
  __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define TIERSTAMP_PRINTF(formatIndex, firstArgument)
#endif

// A function that a module exports with C linkage. Everything else stays hidden: on POSIX by
// -fvisibility=hidden and the library's version script, on Windows by the .def file.
#if defined(_WIN32)
#define TIERSTAMP_EXPORT extern "C" __declspec(dllexport)
#else
#define TIERSTAMP_EXPORT extern "C" __attribute__((visibility("default")))
#endif
