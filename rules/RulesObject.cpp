#include "rules/RulesObject.h"

CVuSkRule& Rules() {
    // Built on first use, so any other global that asks for it during its own construction finds it
    // ready; the eager reference below builds it during static initialisation in any case.
    static CVuSkRule rules;
    return rules;
}

namespace {
[[maybe_unused]] CVuSkRule& g_rulesAtStart = Rules();
} // namespace
