#pragma once
// Names for the cases of a parameterised test as ctest lists them: readable, and usable in
// a -R or --gtest_filter pattern (letters, digits and '_' only).
#include <cctype>
#include <string>

inline std::string caseName(const std::string& text) {
    std::string name;
    for (char ch : text)
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

// The generator for INSTANTIATE_TEST_SUITE_P when the parameter has a `name`.
struct CaseNameOfParam {
    template <class Info> std::string operator()(const Info& info) const {
        return caseName(info.param.name);
    }
};
