/*
 * Applies the header's one-character case folding to whole strings, working on a by-value copy,
 * and builds the suffix test on the equality test.
 */
#include "platform/ascii.h"

#include <algorithm>

namespace platform {

std::string AsciiLower(std::string S) {
    for (char& c : S)
        c = AsciiLower(c);
    return S;
}

std::string AsciiUpper(std::string S) {
    for (char& c : S)
        c = AsciiUpper(c);
    return S;
}

bool SameAsciiText(std::string_view A, std::string_view B) {
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char x, char y) {
               return AsciiLower(x) == AsciiLower(y);
           });
}

bool EndsWithAsciiText(std::string_view S, std::string_view Tail) {
    // The length is tested first because the subtraction would wrap if Tail were longer than S.
    return S.size() >= Tail.size() && SameAsciiText(S.substr(S.size() - Tail.size()), Tail);
}

} // namespace platform
