/*
 * Exports a three-slot table of function pointers, found by ordinal, slot 0 null.
 */
#include <cstdint>

namespace {
int32_t one() { return 1; }
int32_t two() { return 2; }
} // namespace

extern "C" __attribute__((visibility("default"))) void *const qv_ordinal_table[3] = {
    nullptr, reinterpret_cast<void *>(&one), reinterpret_cast<void *>(&two)};
