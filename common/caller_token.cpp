#include "engine_interface.h"

#include <cstdio>
#include <ctime>

namespace {

// FNV-1a: small, stable across compilers and builds, which is all the rule needs.
uint32_t Fnv1a(const char *text) {
  uint32_t hash = 2166136261u;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
    hash ^= *p;
    hash *= 16777619u;
  }
  return hash;
}

} // namespace

int32_t MakeCallerTokenOfDate(int year, int month, int day) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d/Quirevane", year, month, day);
  return static_cast<int32_t>(Fnv1a(text));
}

int32_t MakeCallerTokenDaysBack(std::time_t now, int daysBack) {
  std::tm local{};
  localtime_r(&now, &local);
  // mktime normalises day 0 and below into the previous month and year.
  local.tm_mday -= daysBack;
  local.tm_hour = 12;
  local.tm_isdst = -1;
  std::mktime(&local);
  return MakeCallerTokenOfDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

int32_t MakeCallerToken() {
  return MakeCallerTokenDaysBack(std::time(nullptr), 0);
}
