/*
 * Converts through store::loadInUnit after normalising the unit; toKgf divides by the newtons in
 * one kilogram-force and returns any other unit's value unchanged.
 */
#include "record/LoadUnit.h"

#include "store/FieldTexts.h"

namespace record {

QString loadUnitText(int32_t unit) {
    return store::loadUnitText(loadUnit(unit));
}

double fromKgf(int32_t unit, double kgf) {
    return store::loadInUnit(loadUnit(unit), kgf);
}

double toKgf(int32_t unit, double value) {
    return loadUnit(unit) == kNewtons ? value / store::loadInUnit(kNewtons, 1) : value;
}

} // namespace record
