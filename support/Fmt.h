#pragma once
// printf-style formatting into a std::string of whatever length the result
// needs: nothing is ever cut.

#include <cstdarg>
#include <string>

std::string Fmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string VFmt(const char* fmt, va_list ap) __attribute__((format(printf, 1, 0)));
