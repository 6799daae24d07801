#pragma once
#include <QString>
#include <cstdint>

// The load unit: a settings value (the "Единицы" box, `zor-tool --unit`) that names newtons when
// it is 1 and kilogram-force for anything else, as the grid has always converted. Every text,
// conversion and comparison of a unit goes through here, so no output calls a value "Н" that
// another shows in kilogram-force.
namespace record {

constexpr int32_t kKgf = 0, kNewtons = 1;

// 1 stays newtons, every other value is kilogram-force (0).
constexpr int32_t loadUnit(int32_t value) {
    return value == kNewtons ? kNewtons : kKgf;
}
constexpr bool sameUnit(int32_t a, int32_t b) {
    return loadUnit(a) == loadUnit(b);
}

// "кгс" or "Н".
QString loadUnitText(int32_t unit);

// A value in kilogram-force in `unit`, and back.
double fromKgf(int32_t unit, double kgf);
double toKgf(int32_t unit, double value);

} // namespace record
